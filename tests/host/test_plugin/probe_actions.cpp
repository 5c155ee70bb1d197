/*
 * Carries out a list of actions given as text and prints what the host answers, one action after
 * another on the calling thread. perform splits the list and hands each argument to the helper for
 * its name. The helpers keep no state of their own, but the host does, so order matters: a comment
 * set by one action can be printed by a later one. An unknown name is reported and the list goes
 * on.
 */
#include "tests/host/test_plugin/probe_actions.hpp"

#include "sdk/sdk.hpp"
#include "tests/host/test_plugin/probe_chooser.hpp"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace probe {

namespace {

using ull = unsigned long long;

// Base 0 lets the prefix choose: "0x10" is 16, "10" is ten and "010" is 8. Text that starts with
// no number gives 0.
ea_t address(const std::string &text) {
    return ea_t(std::strtoull(text.c_str(), nullptr, 0));
}

void printFormats() {
    // The expected text is "text| 3.14|ab  |z|ABC|%": the number is padded on the left to five
    // characters, "ab" on the right to four.
    msg("probe: %s|%5.2f|%-4s|%c|%llX|%%\n", "text", 3.14159, "ab", 'z', 0xABCull);
    msg("%s\n", std::string(5000, 'L').c_str()); // longer than any fixed buffer
    // This line stays open until the next call ends it, and it carries a two-byte character and a
    // control byte.
    msg("\xc3\xa9\x01 no line feed");
    msg("\n");
}

void dumpSegments() {
    for (int n = 0; n < get_segm_qty(); ++n) {
        segment_t *s = getnseg(n);
        qstring name, cls;
        ssize_t nameLen = get_segm_name(&name, s), clsLen = get_segm_class(&cls, s);
        // The buffer starts as zeros, so a byte that get_bytes leaves alone is compared as 0 with
        // what get_db_byte gives.
        std::vector<uchar> bulk(s->size());
        get_bytes(bulk.data(), ssize_t(bulk.size()), s->start_ea);
        bool same = true;
        for (asize_t i = 0; i < s->size(); ++i)
            same = same && bulk[i] == get_db_byte(s->start_ea + i);
        qstring head;
        for (asize_t i = 0; i < s->size() && i < 8; ++i)
            head.cat_sprnt("%02X", bulk[i]);
        // An empty segment contains no address to look up, so getseg is not asked about it and 1
        // is printed.
        msg("seg %d %llX-%llX type=%d name=\"%s\"(%zd) class=\"%s\"(%zd) same=%d getseg=%d bytes=%s\n", n,
            ull(s->start_ea), ull(s->end_ea), s->type, name.c_str(), nameLen, cls.c_str(), clsLen, same,
            s->size() ? getseg(s->start_ea) == s : 1, head.c_str());
    }
    // Both indexes lie just outside the valid range, one below it and one past its end.
    msg("segs %d getnseg(-1)=%d getnseg(qty)=%d\n", get_segm_qty(), getnseg(-1) != nullptr,
        getnseg(get_segm_qty()) != nullptr);
}

void showItem(ea_t ea) {
    msg("item %llX flags=%llX full=%llX head=%llX size=%llu\n", ull(ea), ull(get_flags(ea)),
        ull(get_full_flags(ea)), ull(prev_not_tail(ea)), ull(get_item_size(ea)));
}

void showComments(ea_t ea) {
    qstring rpt, reg;
    ssize_t r = get_cmt(&rpt, ea, true), g = get_cmt(&reg, ea, false);
    msg("cmt %llX rpt=\"%s\"(%zd) reg=\"%s\"(%zd)\n", ull(ea), rpt.c_str(), r, reg.c_str(), g);
}

void setComment(const std::string &arg, bool rpt) {
    // The first '=' ends the address, so "0x10=a=b" sets "a=b" at 0x10. The text cannot hold a
    // ';', which perform takes as the end of the action.
    size_t eq = arg.find('=');
    ea_t ea = address(arg.substr(0, eq));
    bool ok = set_cmt(ea, arg.substr(eq + 1).c_str(), rpt);
    msg("probe: set_cmt %llX %d\n", ull(ea), ok);
}

void showDialog() {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle("Probe dialog");
    auto *layout = new QVBoxLayout(&dialog);
    auto *alpha = new QCheckBox("Alpha", &dialog);
    auto *beta = new QCheckBox("&Beta", &dialog);
    beta->setChecked(true);
    auto *push = new QPushButton("Push", &dialog);
    // Without this, Push or Cancel would take over as the default button when focused, and Enter
    // would no longer mean OK.
    push->setAutoDefault(false);
    auto *cancel = new QPushButton("Cancel", &dialog);
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    for (QWidget *w : std::initializer_list<QWidget *>{alpha, beta, push, cancel, ok})
        layout->addWidget(w);
    // Push closes nothing, so it can be clicked repeatedly while the dialog runs.
    QObject::connect(push, &QPushButton::clicked, [] { msg("probe: pushed\n"); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    int result = dialog.exec();
    // The boxes belong to the dialog, which lives until this function returns, so they can still
    // be read after it closes.
    msg("probe: dialog %s alpha=%d beta=%d\n", result == QDialog::Accepted ? "accepted" : "rejected",
        alpha->isChecked(), beta->isChecked());
}

void showIcons() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    int id = load_custom_icon(png.constData(), unsigned(png.size()), "png");
    // Four bytes that are no PNG show what a failed load returns; only the first icon is freed.
    int bad = load_custom_icon("junk", 4, "png");
    msg("probe: icon %d bad %d\n", id, bad);
    free_custom_icon(id);
}

// A wait box as the plug-in makes one: hidden for two seconds, polled by its owner.
void waitForCancel(int ms) {
    // Equal limits of 0 give a busy bar with no known end.
    QProgressDialog box("Working", "Cancel", 0, 0);
    box.setMinimumDuration(2000);
    QElapsedTimer clock;
    clock.start();
    while (!box.wasCanceled() && clock.elapsed() < ms) {
        // No event loop runs here, so a click on Cancel arrives only through this call. The short
        // sleep keeps the polling from taking a whole processor.
        QApplication::processEvents();
        usleep(5000);
    }
    msg("probe: progress %s\n", box.wasCanceled() ? "canceled" : "not canceled");
}

} // namespace

void perform(const std::string &actions, int run) {
    size_t start = 0;
    while (start < actions.size()) {
        size_t end = actions.find(';', start);
        // The last action needs no ';'. Its end is the size of the list, which puts start past it
        // and ends the loop; an empty piece between two separators is reported as unknown.
        if (end == std::string::npos)
            end = actions.size();
        std::string action = actions.substr(start, end - start);
        start = end + 1;
        // Only the first ':' separates, so "cmt:0x10=a:b" gives the name "cmt" and the argument
        // "0x10=a:b".
        size_t colon = action.find(':');
        std::string name = action.substr(0, colon);
        std::string arg = colon == std::string::npos ? "" : action.substr(colon + 1);

        if (name == "msg") {
            printFormats();
        } else if (name == "choose") {
            msg("probe: choose -> %zd\n", (new ProbeChooser(run))->choose());
        } else if (name == "dialog") {
            showDialog();
        } else if (name == "ask") {
            char *path = ask_file(false, "*.yar;*.yara", "Pick %s", "rules");
            // A null path is replaced because %s needs a real string.
            msg("probe: ask_file %s\n", path ? path : "(null)");
        } else if (name == "cmt" || name == "rcmt") {
            // cmt sets the comment that showComments prints as rpt, rcmt the one it prints as reg.
            setComment(arg, name == "cmt");
        } else if (name == "cmts") {
            showComments(address(arg));
        } else if (name == "kill") {
            // This signal cannot be caught, so the process ends with no destructors or exit
            // handlers run.
            std::raise(SIGKILL);
        } else if (name == "dump") {
            dumpSegments();
        } else if (name == "item") {
            showItem(address(arg));
        } else if (name == "icon") {
            showIcons();
        } else if (name == "progress") {
            waitForCancel(std::atoi(arg.c_str()));
        } else if (name == "auto") {
            msg("probe: auto_is_ok %d\n", auto_is_ok());
        } else if (name == "refresh") {
            refresh_idaview_anyway();
        } else if (name == "jump") {
            bool ok = jumpto(address(arg));
            // The screen address is read after the jump, so the line shows where the view stands
            // even when the jump fails.
            msg("probe: jumpto %d screen %llX\n", ok, ull(get_screen_ea()));
        } else {
            msg("probe: unknown action %s\n", name.c_str());
        }
    }
}

} // namespace probe
