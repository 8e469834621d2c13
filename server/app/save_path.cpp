/*
 * Asks where to save an export and sees that the name carries the export's extension. askSavePath
 * runs the dialog and passes the name picked there through withExtension. Only when that changes
 * the name does it ask about replacing a file itself.
 */
#include "save_path.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tavrin::server {

QString withExtension(const QString &path, const QString &extension) {
    const QString ending = QLatin1Char('.') + extension;
    return path.isEmpty() || path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

QString askSavePath(QWidget *parent, const QString &title, const QString &suggestedName, const QString &filter,
                    const QString &extension) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension); // a name without any suffix gets it before the overwrite question
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    const QString path = withExtension(chosen, extension); // "成绩.2024" has a suffix, but not this one
    // The dialog's own overwrite question was about `chosen`. For 成绩.2024 the file written is
    // 成绩.2024.csv, which may exist too, so it is asked about here.
    if (path != chosen && QFileInfo::exists(path) &&
        QMessageBox::question(parent, title, QStringLiteral("%1 已存在，要替换它吗？").arg(QFileInfo(path).fileName())) !=
            QMessageBox::Yes)
        return {};
    return path;
}

} // namespace tavrin::server
