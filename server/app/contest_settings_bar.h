#pragma once
// The contest settings the teacher can change while the server runs: edition, text, length,
// input method, and which of a number's results counts. A change applies to every client that
// logs in or downloads afterwards. It also shows when the contest began and whether it was
// reopened after a restart.
#include "contest_engine.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tavrin::server {

class ContestSettingsBar : public QWidget {
    Q_OBJECT
public:
    explicit ContestSettingsBar(ContestEngine &engine, QWidget *parent = nullptr);

    void chooseTextFile();
    void useSampleText();

private:
    void apply(ContestSettings settings);
    void chooseEdition(int index);
    void chooseCounting(int index);
    void showSettings();

    ContestEngine &engine_;
    QLabel *contest_;
    QComboBox *edition_;
    QLabel *source_;
    QSpinBox *seconds_;
    QLineEdit *inputMethod_;
    QComboBox *counting_;
};

} // namespace tavrin::server
