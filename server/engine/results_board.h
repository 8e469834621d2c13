#pragma once
// The live results board: a ranking page (results.htm) in the folder the web module publishes,
// rewritten after every result so that a projector or a phone showing it keeps up. The page
// reloads itself; it is GBK like every text of the system and says so in its head, since the
// web module sends no charset.
#include "result_record.h"
#include "retakes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

namespace tavrin::server {

inline const QString kResultsBoardFile = QStringLiteral("results.htm");
constexpr int kResultsBoardRefreshSeconds = 10;

// The whole page, GBK bytes. Every text that came from a contestant is HTML-escaped.
QByteArray resultsBoardPage(const std::vector<ResultRecord> &all, CountingResult rule, const QDateTime &updated);

// Writes the page into `folder` through a temporary file renamed into place, so a browser never
// reads half a page; false with a reason.
bool writeResultsBoard(const QString &folder, const QByteArray &page, QString *error);

// A result sink that keeps the page up to date. Give it the engine as parent: sinks are told of
// results until the engine's very end.
class ResultsBoard : public QObject, public ResultSink {
    Q_OBJECT
public:
    ResultsBoard(std::function<CountingResult()> rule, QObject *parent);

    // Publishes into `folder` from now on and writes the page at once; false with a reason.
    bool publishTo(const QString &folder, const std::vector<ResultRecord> &all, QString *error);
    const QString &folder() const { return folder_; }

    void resultsChanged(const std::vector<ResultRecord> &all) override;

signals:
    void writeFailed(const QString &reason); // said once until a write succeeds again

private:
    bool write(const std::vector<ResultRecord> &all, QString *error);

    std::function<CountingResult()> rule_;
    QString folder_;
    bool failing_ = false;
};

} // namespace tavrin::server
