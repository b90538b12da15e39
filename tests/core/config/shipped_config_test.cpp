// The config.json files that ship beside the tool (the package's defaults,
// the demo folder's example) are written by hand elsewhere than the table:
// they must stay what the tool itself would write.
#include <QFile>

#include <gtest/gtest.h>

#include "core/config/tool_config.h"
#include "support/qt_print.h"

namespace {

QByteArray file_bytes(const char* path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

TEST(ShippedConfig, ThePackageHoldsTheDefaultsAsTheToolWritesThem) {
    EXPECT_EQ(file_bytes(PACKAGED_CONFIG), config_file_text(ConfigTexts()).bytes);
}

TEST(ShippedConfig, TheDemoFolderHoldsTheDefaultsUnderItsOwnServerName) {
    ConfigTexts demo;
    demo.set(ConfigKey::SessionName, QStringLiteral("Quorvane 演示服"));
    EXPECT_EQ(file_bytes(EXAMPLE_CONFIG), config_file_text(demo).bytes);
}

}  // namespace
