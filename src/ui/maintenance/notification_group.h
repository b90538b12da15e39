#pragma once

#include <QGroupBox>
#include <array>

class ConfigStore;
class MessageBoxes;
class QCheckBox;
class QLineEdit;
class QPushButton;
class ServerNotifications;

// "通知" on the maintenance tab: the Discord webhook's address and what is
// sent to it. As the tab's other fields, every edit reaches the configuration
// store at once; the tab's "保存配置" writes it. The address is a secret:
// its field never shows it.
class NotificationGroup : public QGroupBox {
    Q_OBJECT
public:
    NotificationGroup(MessageBoxes& boxes, ConfigStore& store, ServerNotifications& notifications,
                      QWidget* parent = nullptr);

    QLineEdit* webhook_edit = nullptr;
    // 服务器就绪 ... 玩家上线/下线, in the order shown.
    std::array<QCheckBox*, 8> switch_checks{};
    QPushButton* test_button = nullptr;

private:
    MessageBoxes& boxes_;
    ServerNotifications& notifications_;
};
