/*
 * Keeps one receiver and its context in file-wide variables and hands it each report, dropping
 * reports while none is set.
 */
#include "host_report.h"

namespace vostrel {
namespace {

HostReport receiver = nullptr;
void *receiverContext = nullptr;

} // namespace

void setHostReport(HostReport report, void *context) {
    receiver = report;
    receiverContext = context;
}

void reportToHost(const QByteArray &gbkText) {
    if (receiver)
        receiver(receiverContext, gbkText.constData());
}

} // namespace vostrel
