/*
 * Shows the server list as rows of text and turns button clicks into calls on ServerList, with the
 * questions and notices around them. Each row carries a bare pointer to its Server, so rows are
 * found by that pointer and not by a stored index. Changes come back through signals: the button
 * handlers never edit rows themselves, they call ServerList and let its added, moved, renamed and
 * about_to_remove signals update the widget. A drag runs the other way, from widget to ServerList,
 * and dragging_ keeps the answering signal from moving the row twice.
 */
#include "ui/servers/server_list_panel.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/all_servers.h"
#include "core/servers/server_list.h"
#include "ui/message_boxes.h"
#include "ui/server_requests.h"
#include "ui/show_notice.h"

namespace {

// Null in, null out: currentItem() is null when no row is current, so callers test the result
// instead of the item.
Server* server_of(const QListWidgetItem* item) {
    return item ? static_cast<Server*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

ServerListPanel::ServerListPanel(ServerList& servers, MessageBoxes& boxes, QWidget* parent)
    : QGroupBox(QStringLiteral("服务器列表"), parent), servers_(servers), boxes_(boxes) {
    setObjectName(QStringLiteral("server_list_area"));
    auto* layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("server_list"));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list, 1);

    // One column, so the list can be narrowed down to its buttons' width.
    const auto button = [this, layout](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };
    add_button = button(QStringLiteral("添加服务器"), "add_server_button");
    copy_button = button(QStringLiteral("复制服务器"), "copy_server_button");
    rename_button = button(QStringLiteral("重命名"), "rename_server_button");
    delete_button = button(QStringLiteral("删除服务器"), "delete_server_button");
    layout->addSpacing(8);
    start_all_button = button(QStringLiteral("全部启动"), "start_all_button");
    stop_all_button = button(QStringLiteral("全部停止"), "stop_all_button");

    // Filled before the connections below, so building the rows cannot emit selected_changed.
    for (int i = 0; i < servers_.size(); ++i) insert_row(servers_.at(i), i);

    // When no row is current any more, the null item is dropped here and nobody is told.
    connect(list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { if (Server* server = server_of(item)) emit selected_changed(server); });
    connect(list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                dragging_ = true;
                // Qt gives the target as the gap before which the row lands, counted while the row
                // is still in its old place. With rows A B C, dragging A to the end gives start 0
                // and row 3, so the final index is 2; dragging C to the top gives row 0, used as
                // it is.
                servers_.move(start, row > start ? row - 1 : row);
                dragging_ = false;
            });
    connect(&servers_, &ServerList::moved, this, [this](int from, int to) {
        // The widget has already moved this row itself; moving it again would spoil the order.
        if (dragging_) return;
        const bool current = list->currentRow() == from;
        // The row is taken out before it is put back, so `to` is its final index: moving A from 0
        // to 2 in A B C leaves B C, then gives B C A. Taking out the current row makes Qt choose
        // another one, which is why `current` is read first and the selection restored after.
        list->insertItem(to, list->takeItem(from));
        if (current) list->setCurrentRow(to);
    });
    connect(&servers_, &ServerList::added, this, [this](Server* server) {
        insert_row(*server, servers_.index_of(*server));
    });
    connect(&servers_, &ServerList::renamed, this, &ServerListPanel::show_row);
    connect(&servers_, &ServerList::about_to_remove, this, [this](Server* server) {
        // Deleting an item also takes it out of its list widget. It has to happen before the
        // server is gone, since the row would otherwise keep a dangling pointer.
        delete row_of(*server);
    });

    connect(add_button, &QPushButton::clicked, this, &ServerListPanel::add_server);
    connect(copy_button, &QPushButton::clicked, this, &ServerListPanel::copy_server);
    connect(rename_button, &QPushButton::clicked, this, &ServerListPanel::rename_server);
    connect(delete_button, &QPushButton::clicked, this, &ServerListPanel::delete_server);
    connect(start_all_button, &QPushButton::clicked, this, &ServerListPanel::start_all);
    // Goes straight to the server list, with no question asked here.
    connect(stop_all_button, &QPushButton::clicked, &servers_, &ServerList::stop_all);
}

Server* ServerListPanel::selected() const { return server_of(list->currentItem()); }

void ServerListPanel::select(const Server& server) {
    // A server without a row leaves the selection as it was.
    if (QListWidgetItem* item = row_of(server)) list->setCurrentItem(item);
}

void ServerListPanel::insert_row(Server& server, int row) {
    auto* item = new QListWidgetItem;
    // Set before show_row, which finds the row by this pointer.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(&server)));
    list->insertItem(row, item);
    show_row(&server);
    // The connection ends when either the supervisor or the list widget is destroyed. A signal
    // that arrives after the row was deleted finds no row in show_row and changes nothing.
    connect(&server.supervisor(), &ServerSupervisor::state_changed, list,
            [this, &server] { show_row(&server); });
    connect(&server, &Server::name_changed, list, [this, &server] { show_row(&server); });
}

// Compares addresses row by row, because drags and removals shift the indexes.
QListWidgetItem* ServerListPanel::row_of(const Server& server) const {
    for (int row = 0; row < list->count(); ++row)
        if (server_of(list->item(row)) == &server) return list->item(row);
    return nullptr;
}

void ServerListPanel::show_row(Server* server) {
    if (QListWidgetItem* item = row_of(*server))
        item->setText(server->name() + QStringLiteral(" - ") + server_state_text(server->supervisor().state()));
}

void ServerListPanel::add_server() {
    const auto name = boxes_.text_input(QStringLiteral("新服务器名称"), QStringLiteral("新服务器名称："),
                                        servers_.new_server_name());
    if (!name) return;
    const auto added = servers_.add(*name);
    // The notice and the server are tested separately, so a result with both shows the notice and
    // still selects the new row. select needs the row that the added signal inserts.
    if (added.notice) show_notice(boxes_, *added.notice);
    if (added.server) select(*added.server);
}

void ServerListPanel::copy_server() {
    Server* from = selected();
    if (!from) return;
    const auto added = servers_.copy(*from);
    if (added.notice) show_notice(boxes_, *added.notice);
    if (added.server) select(*added.server);
}

void ServerListPanel::rename_server() {
    Server* server = selected();
    if (!server) return;
    const auto name = boxes_.text_input(QStringLiteral("重命名"), QStringLiteral("新名称："), server->name());
    if (!name) return;
    // The row's text is not touched here; it follows the renamed and name_changed signals.
    if (const auto notice = servers_.rename(*server, *name)) show_notice(boxes_, *notice);
}

void ServerListPanel::delete_server() {
    Server* server = selected();
    if (!server) return;
    // Asked first, so the operator is not made to confirm a removal that would be refused anyway.
    if (const auto refusal = servers_.removal_refusal(*server)) {
        show_notice(boxes_, *refusal);
        return;
    }
    if (!boxes_.question(QStringLiteral("确认删除"),
                         QStringLiteral("确定要从列表中删除服务器 %1 吗？它的文件夹不会被删除。").arg(server->name())))
        return;
    // Looked at again: the server may have started while the box was open.
    if (const auto notice = servers_.remove(*server)) show_notice(boxes_, *notice);
}

// Puts all questions first and starts nothing until the loop is over. A server the operator
// declines is left out without stopping the others. Running servers are passed over.
void ServerListPanel::start_all() {
    std::vector<Server*> starting;
    bool any_to_start = false;
    QStringList busy;
    for (int i = 0; i < servers_.size(); ++i) {
        Server& server = servers_.at(i);
        if (server.supervisor().at_rest()) {
            // Set before the question, so declining every start does not bring up the box that
            // says there was nothing to start.
            any_to_start = true;
            if (ready_to_start(boxes_, server.operations(), server.config_store()))
                starting.push_back(&server);
        } else if (server_stopping(server)) {
            // Its start is refused until the stop is over: only the questions now.
            any_to_start = true;
            if (confirm_start_later(boxes_, server.config_store())) starting.push_back(&server);
        } else if (!server.supervisor().server_running()) {
            // Neither at rest, stopping nor running, for instance still starting. These names are
            // shown only if no server could be started: with one running and one starting, the box
            // lists the second.
            busy << server.name() + QStringLiteral(" - ") + server_state_text(server.supervisor().state());
        }
    }
    if (!any_to_start) {
        boxes_.information(
            QStringLiteral("提示"),
            busy.isEmpty()
                ? QStringLiteral("所有服务器都已在运行")
                : QStringLiteral("没有已停止的服务器可启动。以下服务器尚未运行：\n") + busy.join(u'\n'));
    }
    if (!starting.empty()) servers_.start_in_turn(starting);
}
