// The #YARA: marks in the repeatable comments at the match addresses.
#pragma once

void placeMatchComments();
