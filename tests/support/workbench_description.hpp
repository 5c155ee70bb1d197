// The workbench tests' database, in the window in-process and in the real window alike.
#pragma once

namespace testing_support {

// .text holds "AES" at 0x401010 and "aes" in UTF-16LE at 0x401020; a table at 0x500000 has a
// #YARA: mark.
inline const char *const kWorkbenchDescription = R"({"arch": "x86_64",
  "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401040",
                "bytes": "488B05AABBCCDD90C3CAFE00000000004145530000000000000000000000000061006500730000000000000000000000488B0511223344"},
               {"name": ".data", "class": "DATA", "type": "SEG_DATA", "start": "0x500000", "end": "0x500100"}],
  "items": [{"ea": "0x401000", "size": 7, "kind": "data"}, {"ea": "0x500000", "size": 16, "kind": "data"}],
  "names": [{"ea": "0x500000", "name": "table"}],
  "comments": [{"ea": "0x500000", "text": "#YARA: \"AES S-box\" ", "repeatable": true}]})";

} // namespace testing_support
