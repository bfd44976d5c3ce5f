#pragma once
// Answers Qt's file dialog as a user does: the name typed into its name
// field, then accepted. selectFile leaves that field alone once it has the
// focus, so a dialog answered a moment after it came up (a busy machine, a
// polling test) kept the name it proposed and saved somewhere else.
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <gtest/gtest.h>

namespace testtools {

inline void ChooseInFileDialog(QFileDialog *Dialog, const QString &Path)
{
    auto *name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no name field";
        Dialog->reject();
        return;
    }
    name->setText(Path);
    QMetaObject::invokeMethod(Dialog, "accept");
}

} // namespace testtools
