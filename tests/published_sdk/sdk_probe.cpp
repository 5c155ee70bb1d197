// Prints what the plug-in takes from the host SDK it is compiled against, one fact a line: the
// sizes and member offsets of the structures it uses, the virtual slots of both chooser classes,
// the constants, and the types of the C-linkage functions it calls. Built once against sdk/ and
// once against the published headers; compare_probes.py compares the two outputs.
#include "sdk/sdk.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

std::string spelled(const std::type_info &type) {
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    return text;
}

void line(const char *kind, const char *what, const std::string &value) {
    std::printf("%s %s: %s\n", kind, what, value.c_str());
}

void line(const char *kind, const char *what, long long value) {
    line(kind, what, std::to_string(value));
}

// The slot of a virtual function in its class's table (the Itanium C++ ABI keeps its byte
// offset plus one in a member-function pointer).
template <class F> long long slotOf(F member) {
    static_assert(sizeof member == 2 * sizeof(ptrdiff_t), "an Itanium member-function pointer");
    ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    return (raw[0] & 1) ? (raw[0] - 1) / ptrdiff_t(sizeof(void *)) : -1;
}

// The protected members of chooser_base_t, seen from a derived class that is never made.
struct ChooserBaseLayout : chooser_base_t {
    static void print() {
        line("offset", "chooser_base_t::version", offsetof(ChooserBaseLayout, version));
        line("offset", "chooser_base_t::reserved", offsetof(ChooserBaseLayout, reserved));
        line("offset", "chooser_base_t::flags2", offsetof(ChooserBaseLayout, flags2));
        line("offset", "chooser_base_t::flags", offsetof(ChooserBaseLayout, flags));
    }
};

#define SIZE(type) line("size", #type, sizeof(type))
#define OFFSET(type, member) line("offset", #type "::" #member, offsetof(type, member))
#define SLOT(type, member) line("slot", #type "::" #member, slotOf(&type::member))
#define CONSTANT(name) line("constant", #name, (long long)(name))
#define FUNCTION(name) line("type", #name, spelled(typeid(decltype(&name))))
#define OVERLOAD(name, type) line("type", #name, spelled(typeid(decltype(static_cast<type>(&name)))))

void printStructures() {
    SIZE(plugin_t);
    OFFSET(plugin_t, version);
    OFFSET(plugin_t, flags);
    OFFSET(plugin_t, init);
    OFFSET(plugin_t, term);
    OFFSET(plugin_t, run);
    OFFSET(plugin_t, comment);
    OFFSET(plugin_t, help);
    OFFSET(plugin_t, wanted_name);
    OFFSET(plugin_t, wanted_hotkey);

    SIZE(range_t);
    SIZE(segment_t);
    OFFSET(segment_t, start_ea);
    OFFSET(segment_t, end_ea);
    OFFSET(segment_t, name);
    OFFSET(segment_t, sclass);
    OFFSET(segment_t, orgbase);
    OFFSET(segment_t, align);
    OFFSET(segment_t, comb);
    OFFSET(segment_t, perm);
    OFFSET(segment_t, bitness);
    OFFSET(segment_t, flags);
    OFFSET(segment_t, sel);
    OFFSET(segment_t, defsr);
    OFFSET(segment_t, type);
    OFFSET(segment_t, color);

    SIZE(chooser_item_attrs_t);
    OFFSET(chooser_item_attrs_t, cb);
    OFFSET(chooser_item_attrs_t, flags);
    OFFSET(chooser_item_attrs_t, color);

    SIZE(chooser_base_t);
    SIZE(chooser_multi_t);
    ChooserBaseLayout::print();
    OFFSET(chooser_base_t, x0);
    OFFSET(chooser_base_t, y0);
    OFFSET(chooser_base_t, x1);
    OFFSET(chooser_base_t, y1);
    OFFSET(chooser_base_t, width);
    OFFSET(chooser_base_t, height);
    OFFSET(chooser_base_t, title);
    OFFSET(chooser_base_t, columns);
    OFFSET(chooser_base_t, widths);
    OFFSET(chooser_base_t, header);
    OFFSET(chooser_base_t, icon);
    OFFSET(chooser_base_t, popup_names);
    OFFSET(chooser_base_t, deflt_col);

    SIZE(qstring);
    SIZE(qwstring);
    SIZE(qstrvec_t);
    SIZE(sizevec_t);
    SIZE(callui_t);
}

void printSlots() {
    SLOT(chooser_base_t, get_chooser_obj);
    SLOT(chooser_base_t, get_obj_id);
    SLOT(chooser_base_t, init);
    SLOT(chooser_base_t, get_count);
    SLOT(chooser_base_t, get_row);
    SLOT(chooser_base_t, get_ea);
    SLOT(chooser_base_t, closed);
    SLOT(chooser_multi_t, get_item_index);
    SLOT(chooser_multi_t, ins);
    SLOT(chooser_multi_t, del);
    SLOT(chooser_multi_t, edit);
    SLOT(chooser_multi_t, enter);
    SLOT(chooser_multi_t, refresh);
    SLOT(chooser_multi_t, select);
    SLOT(chooser_multi_t, get_dirtree);
    SLOT(chooser_multi_t, index_to_inode);
    SLOT(chooser_multi_t, index_to_diffpos);
    SLOT(chooser_multi_t, get_stdact_descs);
    SLOT(chooser_multi_t, do_lazy_load_dir);
    SLOT(chooser_multi_t, inode_to_index);
}

void printConstants() {
    CONSTANT(IDP_INTERFACE_VERSION);
    CONSTANT(PLUGIN_PROC);
    line("constant", "PLUGIN_KEEP", (long long)reinterpret_cast<uintptr_t>(PLUGIN_KEEP));
    CONSTANT(BADADDR);
    CONSTANT(DEFCOLOR);
    CONSTANT(SEG_NORM);
    CONSTANT(SEG_XTRN);
    CONSTANT(SEG_CODE);
    CONSTANT(SEG_DATA);
    CONSTANT(SEG_GRP);
    CONSTANT(SEG_NULL);
    CONSTANT(SEG_UNDF);
    CONSTANT(SEG_BSS);
    CONSTANT(SEG_ABSSYM);
    CONSTANT(SEG_COMM);
    CONSTANT(SEG_IMEM);
    CONSTANT(BIN_SEARCH_INITED);
    CONSTANT(UIJMP_ACTIVATE);
    CONSTANT(CH_MULTI);
    CONSTANT(CH_KEEP);
    CONSTANT(CH_MODAL);
    CONSTANT(chtype_generic);
    CONSTANT(chooser_base_t::NO_SELECTION);
    CONSTANT(chooser_base_t::EMPTY_CHOOSER);
    CONSTANT(chooser_base_t::ALREADY_EXISTS);
    CONSTANT(chooser_base_t::NO_ATTR);
    CONSTANT(chooser_base_t::NSTDPOPUPS);
    CONSTANT(chooser_base_t::NOTHING_CHANGED);
    CONSTANT(chooser_base_t::ALL_CHANGED);
    CONSTANT(chooser_base_t::SELECTION_CHANGED);
    // The host services behind the SDK's inline wrappers.
    CONSTANT(ui_msg);
    CONSTANT(ui_ask_file);
    CONSTANT(ui_choose);
    CONSTANT(ui_refresh_chooser);
    CONSTANT(ui_chooser_default_enter);
    CONSTANT(ui_jumpto);
    CONSTANT(ui_refresh);
    CONSTANT(ui_load_custom_icon);
    CONSTANT(ui_free_custom_icon);
}

void printFunctions() {
    line("type", "callui", spelled(typeid(decltype(callui))));
    FUNCTION(auto_is_ok);
    FUNCTION(find_byte);
    FUNCTION(get_bytes);
    FUNCTION(get_cmt);
    FUNCTION(get_db_byte);
    FUNCTION(get_flags_ex);
    FUNCTION(get_segm_class);
    FUNCTION(get_segm_name);
    FUNCTION(get_segm_qty);
    FUNCTION(getnseg);
    FUNCTION(getseg);
    FUNCTION(is_loaded);
    FUNCTION(prev_not_tail);
    FUNCTION(qalloc_or_throw);
    FUNCTION(qfree);
    FUNCTION(qvector_reserve);
#ifdef PROBE_PUBLISHED_SDK
    FUNCTION(qvsnprintf);
#else
    // sdk/ declares it in a namespace of its own, beside Debian's Qt that has one of that name.
    line("type", "qvsnprintf", spelled(typeid(decltype(&kernel_exports::qvsnprintf))));
#endif
    FUNCTION(set_cmt);
    FUNCTION(utf16_utf8);
    FUNCTION(utf8_utf16);
    // The inline wrappers the plug-in calls.
    FUNCTION(refresh_chooser);
    // Overloaded in the published SDK: the overload the plug-in calls must exist as written here.
    OVERLOAD(jumpto, bool (*)(ea_t, int, int));
    OVERLOAD(load_custom_icon, int (*)(const void *, unsigned int, const char *));
    FUNCTION(free_custom_icon);
    FUNCTION(refresh_idaview_anyway);
    FUNCTION(vmsg);
}

} // namespace

int main() {
    // The spellings that may differ between the two SDKs.
    line("spelling", "ea_t", spelled(typeid(ea_t)));
    line("spelling", "wchar16_t", spelled(typeid(wchar16_t)));
    printStructures();
    printSlots();
    printConstants();
    printFunctions();
    return 0;
}
