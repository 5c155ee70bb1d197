// The results: the match list window "{ YARA Matches }" and the #YARA: marks in the repeatable
// comments at the match addresses. The state named below is the plug-in's (plugin/state.hpp) and
// matchList.
#pragma once

#include "sdk/sdk.hpp"

#include <yara.h>

#include <map>
#include <memory>

// Segment start -> the segment's name when the last list was built. Created at load, destroyed
// at unload.
using SegmentNameCache = std::map<ea_t, qstring>;
extern std::unique_ptr<SegmentNameCache> segmentNameCache;

// The list window over matchList, handed to the host's choose.
// Building it reads matchList and listIcon and writes segmentNameCache; its rows read matchList
// and segmentNameCache; closing it writes matchListOpen and asks for term (at the end of a run
// under way, unless that run opened a list window of its own).
class MatchChooser : public chooser_multi_t {
public:
    MatchChooser();
    ~MatchChooser() override;
    const void *get_obj_id(size_t *len) const override;
    size_t get_count() const override;
    void get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *attrs, size_t n) const override;
    void closed() override;
    cbres_t enter(sizevec_t *sel) override;

private:
    char rowFormat[16];
};

// Appends a #YARA: mark with the rule's description to the repeatable comment at every match
// that has none yet. Reads matchList and verboseMessages; writes the database's comments.
void placeMatchComments();

// Value of the rule's first string metadata entry named "description"; null when there is no
// such entry or its value is absent. Entries of other types are passed over. Reads no state.
const char *ruleDescription(const YR_RULE *rule);
