#include "core/app/regular_expressions.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace {

const char SWITCH[] = "QT_ENABLE_REGEXP_JIT";

}  // namespace

void interpret_regular_expressions() {
    // Qt reads the switch once, as it compiles its first expression; the
    // variable goes again, so the programs the tool starts inherit nothing.
    const bool was_set = qEnvironmentVariableIsSet(SWITCH);
    const QByteArray before = qgetenv(SWITCH);
    qputenv(SWITCH, "0");
    QRegularExpression(QStringLiteral("x")).match(QString());
    if (was_set)
        qputenv(SWITCH, before);
    else
        qunsetenv(SWITCH);
}
