/*
 * Builds a modal dialog filled in with the last request, runs it and returns the new answers. The
 * dialog lives on the stack and deletes its widgets when the function returns, so the answers are
 * copied into the request first.
 */
#include "host/ui/search_dialog.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

std::optional<SearchRequest> askSearch(QWidget *parent, bool text, const SearchRequest &last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(text ? QObject::tr("Search text") : QObject::tr("Search bytes"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(text ? QObject::tr("Text (ASCII and UTF-16LE):")
                                      : QObject::tr("Bytes in hexadecimal, ?? for any byte (48 8B ?? 05):")));
    auto *field = new QLineEdit(last.text);
    field->setObjectName(QStringLiteral("pattern"));
    field->selectAll();
    layout->addWidget(field);
    // Stays null for a byte search, which is why the result tests it before reading the box.
    QCheckBox *matchCase = nullptr;
    if (text) {
        matchCase = new QCheckBox(QObject::tr("&Match case"));
        matchCase->setChecked(last.matchCase);
        layout->addWidget(matchCase);
    }
    auto *backward = new QCheckBox(QObject::tr("Search &up (backward)"));
    backward->setChecked(last.backward);
    layout->addWidget(backward);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // Both buttons have the accept role, so either one closes the dialog as accepted; the listAll
    // flag tells them apart.
    QPushButton *find = buttons->addButton(QObject::tr("&Find"), QDialogButtonBox::AcceptRole);
    QPushButton *all = buttons->addButton(QObject::tr("Find &all"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    // Return is Find, whichever button the dialog would pick itself.
    for (QAbstractButton *b : buttons->buttons())
        if (auto *push = qobject_cast<QPushButton *>(b))
            push->setAutoDefault(false);
    find->setDefault(true);
    bool listAll = false;
    // The flag is captured by reference and read only after exec() has returned, so it does not
    // matter whether this handler or accept() runs first.
    QObject::connect(all, &QPushButton::clicked, &dialog, [&] { listAll = true; });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // An empty field counts as cancelling, so the caller never gets an empty pattern.
    if (dialog.exec() != QDialog::Accepted || field->text().isEmpty())
        return std::nullopt;
    return SearchRequest{field->text(), matchCase && matchCase->isChecked(), backward->isChecked(), listAll};
}

} // namespace host
