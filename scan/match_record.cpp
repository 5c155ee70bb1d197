#include "scan/match_record.hpp"

qvector<MatchRecord> matchList;
