/*
 * Lets the teacher edit the contest's settings and hands each edit to the engine. The engine's
 * settings are the ones that count: a handler copies them, changes its own part and gives the
 * whole copy to apply, which sets it and then refills the widgets from the engine. The same refill
 * runs on contestChanged, so the bar also follows changes that begin elsewhere. A text is checked
 * against the edition before it is applied, and a refused one leaves the engine's settings as they
 * were.
 */
#include "contest_settings_bar.h"

#include "contest_text.h"
#include "gbk.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrin::server {

// The widgets are made without a parent. The layouts sit on this widget and take them over, so Qt
// deletes them together with the bar.
ContestSettingsBar::ContestSettingsBar(ContestEngine &engine, QWidget *parent)
    : QWidget(parent), engine_(engine), contest_(new QLabel), edition_(new QComboBox), source_(new QLabel),
      seconds_(new QSpinBox), inputMethod_(new QLineEdit), counting_(new QComboBox) {
    // Each entry carries its enum value as an int. The handlers and showSettings work from that
    // value, not from the position in the list, so entries can be reordered freely.
    edition_->addItem(editionName(Edition::English), QVariant::fromValue(static_cast<int>(Edition::English)));
    edition_->addItem(editionName(Edition::Chinese), QVariant::fromValue(static_cast<int>(Edition::Chinese)));
    edition_->setToolTip(QStringLiteral("英文版：只用英文文本，所有客户端都能参加；中文版：可用中文文本，"
                                        "只有设为中文版（client.ini 中 Edition=Chinese）的客户端能参加"));
    for (CountingResult rule : {CountingResult::First, CountingResult::Last, CountingResult::Best})
        counting_->addItem(countingResultName(rule), QVariant::fromValue(static_cast<int>(rule)));
    counting_->setToolTip(QStringLiteral("同一编号交了几次成绩时，哪一次计入排名和成绩数据库；其余的标为重考，照样保存"));
    // Two lines, so that the console fits a 1024-pixel screen: the contest and its text above,
    // the rules below.
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(6, 4, 6, 4);
    lines->setSpacing(4);
    auto *layout = new QHBoxLayout;
    auto *rules = new QHBoxLayout;
    lines->addLayout(layout);
    lines->addLayout(rules);
    layout->addWidget(contest_);
    layout->addSpacing(12);
    auto *open = new QPushButton(QStringLiteral("打开文本…"));
    auto *sample = new QPushButton(QStringLiteral("示例文本"));
    // From one second to one day: 24 × 3600 = 86400.
    seconds_->setRange(1, 86400);
    seconds_->setSuffix(QStringLiteral(" 秒"));
    inputMethod_->setPlaceholderText(QStringLiteral("不限"));
    inputMethod_->setMaximumWidth(140);
    layout->addWidget(new QLabel(QStringLiteral("版本：")));
    layout->addWidget(edition_);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("比赛文本：")));
    // The stretch of 1 gives the source label the spare width of the upper line.
    layout->addWidget(source_, 1);
    layout->addWidget(open);
    layout->addWidget(sample);
    rules->addWidget(new QLabel(QStringLiteral("比赛时间：")));
    rules->addWidget(seconds_);
    rules->addSpacing(12);
    rules->addWidget(new QLabel(QStringLiteral("指定输入法：")));
    rules->addWidget(inputMethod_);
    rules->addSpacing(12);
    rules->addWidget(new QLabel(QStringLiteral("重考计入：")));
    rules->addWidget(counting_);
    rules->addStretch(1);

    // activated comes from a choice by the user and not from setCurrentIndex, so showSettings can
    // move both boxes without calling the handlers again.
    connect(edition_, &QComboBox::activated, this, &ContestSettingsBar::chooseEdition);
    connect(counting_, &QComboBox::activated, this, &ContestSettingsBar::chooseCounting);
    connect(&engine_, &ContestEngine::contestChanged, this, &ContestSettingsBar::showSettings);
    connect(open, &QPushButton::clicked, this, &ContestSettingsBar::chooseTextFile);
    connect(sample, &QPushButton::clicked, this, &ContestSettingsBar::useSampleText);
    // editingFinished waits for Enter or loss of focus, so typing 600 does not set 6 and 60 on the
    // way. It also comes when nothing was edited, hence the comparison before applying.
    connect(seconds_, &QSpinBox::editingFinished, this, [this] {
        ContestSettings settings = engine_.settings();
        if (settings.contestSeconds == seconds_->value())
            return;
        settings.contestSeconds = seconds_->value();
        apply(settings);
    });
    connect(inputMethod_, &QLineEdit::editingFinished, this, [this] {
        ContestSettings settings = engine_.settings();
        // The name is compared and kept as GBK bytes, without surrounding spaces. An empty field
        // gives an empty name, shown by the placeholder as no restriction.
        const QByteArray name = gbk::fromDisplay(inputMethod_->text().trimmed());
        if (settings.inputMethod == name)
            return;
        settings.inputMethod = name;
        apply(settings);
    });
    showSettings();
}

void ContestSettingsBar::chooseTextFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择比赛文本"), QString(),
                                                      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // The text is loaded under the rules of the edition in force, so a text for another edition
    // needs the edition changed first.
    const auto text = loadContestText(path, &error, engine_.settings().edition);
    if (!text) {
        QMessageBox::warning(this, QStringLiteral("比赛文本"), error);
        return;
    }
    ContestSettings settings = engine_.settings();
    settings.text = *text;
    // Just the file name is kept, without its folder, as the label for the text.
    settings.textSource = QFileInfo(path).fileName();
    apply(settings);
}

void ContestSettingsBar::useSampleText() {
    ContestSettings settings = engine_.settings();
    settings.text = sampleContestText(settings.edition);
    // This source name also marks the text as the sample: chooseEdition compares against it to
    // decide whether the text may be swapped.
    settings.textSource = kSampleTextSource;
    apply(settings);
}

// The text must suit the new edition: a Chinese text keeps a contest Chinese, and the sample
// text follows the edition.
void ContestSettingsBar::chooseEdition(int index) {
    ContestSettings settings = engine_.settings();
    const auto edition = static_cast<Edition>(edition_->itemData(index).toInt());
    if (edition == settings.edition)
        return;
    settings.edition = edition;
    // The sample is replaced by the new edition's sample. A teacher's own text is never replaced,
    // so it has to pass the check for the new edition or the change is refused.
    if (settings.textSource == kSampleTextSource) {
        settings.text = sampleContestText(edition);
    } else if (QString error; !checkContestText(settings.text, &error, edition)) {
        QMessageBox::warning(this, QStringLiteral("比赛版本"), error);
        // The box already shows the refused edition; refilling from the engine puts it back to the
        // one in force.
        showSettings();
        return;
    }
    apply(settings);
}

void ContestSettingsBar::chooseCounting(int index) {
    ContestSettings settings = engine_.settings();
    settings.counting = static_cast<CountingResult>(counting_->itemData(index).toInt());
    if (settings.counting != engine_.settings().counting)
        apply(settings);
}

// Setting comes before showing, because showSettings reads the engine and would otherwise put the
// old values back into the widgets.
void ContestSettingsBar::apply(ContestSettings settings) {
    engine_.setSettings(settings);
    showSettings();
}

void ContestSettingsBar::showSettings() {
    const ContestSettings &settings = engine_.settings();
    // Without a valid start time the present moment is shown instead. Both are turned into local
    // time for the label.
    const QDateTime started = engine_.started().isValid() ? engine_.started() : QDateTime::currentDateTimeUtc();
    contest_->setText(QStringLiteral("比赛：%1 开始%2")
                          .arg(started.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")),
                               engine_.reopened() ? QStringLiteral("（重启后继续）") : QString()));
    contest_->setToolTip(engine_.reopened() ? QStringLiteral("服务器重启前的比赛：文本、时间、考生名单和成绩都已恢复")
                                            : QStringLiteral("比赛 → 新比赛 归档这场比赛并开始新的一场"));
    // findData turns the stored enum value back into the position of its entry.
    counting_->setCurrentIndex(counting_->findData(static_cast<int>(settings.counting)));
    edition_->setCurrentIndex(edition_->findData(static_cast<int>(settings.edition)));
    source_->setText(QStringLiteral("%1（%2 字）").arg(settings.textSource).arg(textCharacters(settings.text)));
    source_->setToolTip(gbk::toDisplay(settings.text.left(400)));
    seconds_->setValue(settings.contestSeconds);
    inputMethod_->setText(gbk::toDisplay(settings.inputMethod));
}

} // namespace tavrin::server
