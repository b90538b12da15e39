/*
 * Edits a file of player IDs in a dialog and saves it by a merge. open_player_id_list_editor reads
 * the file in the background and opens the dialog on its text. save checks what was typed, write
 * passes it in the background to save_player_id_list together with the text first loaded, and
 * finish_save handles the outcome. A conflict sends the same text through write again with the
 * side the operator chose. saving_ is set from write to finish_save, and meanwhile neither a
 * second save nor closing gets through.
 */
#include "ui/server/player_id_list_editor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/app/path_table.h"
#include "core/app/run_in_background.h"
#include "core/server/player_id_list.h"
#include "core/server/server_console.h"
#include "core/server/server_supervisor.h"
#include "ui/message_boxes.h"

namespace {

const QString ERROR_TITLE = QStringLiteral("错误");

// finish_save sends commands to a running server for the whitelist only, so the text for the admin
// list has to say when the change takes effect.
QString saved_text(PlayerIdList list) {
    return list == PlayerIdList::Admins ? QStringLiteral("管理员列表已保存，将在服务器下次启动时生效")
                                        : QStringLiteral("白名单已保存");
}

}  // namespace

QString player_id_list_title(PlayerIdList list) {
    return list == PlayerIdList::Admins ? QStringLiteral("管理员列表") : QStringLiteral("白名单");
}

QString player_id_list_file(PlayerIdList list, const PathTable& paths) {
    return list == PlayerIdList::Admins ? paths.admin_list_file : paths.whitelist_file;
}

PlayerIdListEditor::PlayerIdListEditor(PlayerIdList list, QString path, const QString& text,
                                       MessageBoxes& boxes, ServerSupervisor& supervisor,
                                       ServerConsole& console, QWidget* parent)
    : QDialog(parent),
      list_(list),
      path_(std::move(path)),
      loaded_(text),
      boxes_(boxes),
      supervisor_(supervisor),
      console_(console) {
    setObjectName(QStringLiteral("player_id_list_editor"));
    setWindowTitle(player_id_list_title(list));

    auto* hint = new QLabel(QStringLiteral("每行一个玩家ID（32 位十六进制字符），# 后面可以写备注"));
    hint->setWordWrap(true);

    ids_edit = new QPlainTextEdit;
    ids_edit->setObjectName(QStringLiteral("player_ids_edit"));
    // IDs line up in a fixed font, and a line on screen is a line of the file,
    // as the line numbers of a refusal count them.
    ids_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ids_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    ids_edit->setPlainText(text);
    // Room for 48 characters: an ID of 32 digits and 16 more for the start of a note.
    ids_edit->setMinimumWidth(ids_edit->fontMetrics().horizontalAdvance(QString(48, QLatin1Char('0'))));

    save_button = new QPushButton(QStringLiteral("保存"));
    save_button->setObjectName(QStringLiteral("save_ids_button"));
    cancel_button = new QPushButton(QStringLiteral("取消"));
    cancel_button->setObjectName(QStringLiteral("cancel_ids_button"));
    // Return belongs to the text: no button takes it.
    for (QPushButton* button : {save_button, cancel_button}) button->setAutoDefault(false);
    connect(save_button, &QPushButton::clicked, this, &PlayerIdListEditor::save);
    connect(cancel_button, &QPushButton::clicked, this, &PlayerIdListEditor::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(ids_edit, 1);
    layout->addLayout(buttons);
    resize(sizeHint().width(), 360);
}

QString PlayerIdListEditor::text() const {
    // Not toPlainText(), which turns a no-break space in a note into a plain
    // one: the raw text, its block and line separators as line breaks.
    QString raw = ids_edit->document()->toRawText();
    // The raw text parts paragraphs with U+2029 and line breaks within one with U+2028. Both count
    // as a line on screen, so both become a line break here.
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

// The cancel button, Escape and the window's close button all come through here, so this one test
// keeps the dialog open during a save.
void PlayerIdListEditor::reject() {
    if (!saving_) QDialog::reject();
}

void PlayerIdListEditor::save() {
    if (saving_) return;
    // Taken once, so that the text checked is the text written, and a retry after a conflict saves
    // that same text again.
    const QString typed = text();
    if (const auto problem = player_id_text_problem(typed)) {
        boxes_.error(ERROR_TITLE, *problem);
        return;
    }
    write(typed, std::nullopt);
}

// settle is empty on the first try; after a conflict it names the side whose lines stay.
void PlayerIdListEditor::write(const QString& typed, std::optional<PlayerIdListSide> settle) {
    saving_ = true;
    save_button->setEnabled(false);
    // The worker gets its own copies of the path and the texts and reads nothing from the dialog,
    // which stays in use on the UI thread.
    run_in_background(
        this,
        [path = path_, edit = PlayerIdListEdit{loaded_, typed, settle}] {
            return save_player_id_list(path, edit);
        },
        [this, typed](const PlayerIdListSave& result) { finish_save(typed, result); });
}

void PlayerIdListEditor::finish_save(const QString& typed, const PlayerIdListSave& result) {
    // Lifted before any box is shown, so that each early return below leaves a dialog that can be
    // saved again or closed.
    saving_ = false;
    save_button->setEnabled(true);
    if (!result.conflicts.isEmpty()) {
        const auto choice = boxes_.choose_item(
            player_id_list_title(list_),
            QStringLiteral(
                "%1文件在打开后被改动过，以下玩家ID的行在这里和文件中都有改动：\n%2\n保留哪一边的内容？")
                .arg(player_id_list_title(list_), result.conflicts.join(u'\n')),
            {QStringLiteral("保留我的修改"), QStringLiteral("保留文件中的内容")});
        // Cancelled: nothing written, the text stays as typed.
        if (!choice) return;
        // Index 0 is the first entry offered, the operator's own changes; 1 keeps the file's
        // lines. write sets saving_ again, and should its result hold conflicts too, the question
        // is asked once more.
        write(typed, *choice == 0 ? PlayerIdListSide::Edited : PlayerIdListSide::File);
        return;
    }
    if (result.error) {
        boxes_.error(ERROR_TITLE, QStringLiteral("保存") + player_id_list_title(list_) +
                                      QStringLiteral("失败：") + *result.error);
        return;
    }
    // A stopped server reads the file as it starts.
    if (list_ == PlayerIdList::Whitelist && supervisor_.server_running()) {
        for (const QString& command : whitelist_change_commands(result)) console_.run_command(command);
    }
    // accept() closes the dialog, which its opener marked for deletion on close. What the last box
    // needs is taken out first, so that no member is read afterwards.
    MessageBoxes& boxes = boxes_;
    const QString saved = saved_text(list_);
    accept();
    boxes.information(QStringLiteral("提示"), saved);
}

void open_player_id_list_editor(PlayerIdList list, const QString& path, MessageBoxes& boxes,
                                ServerSupervisor& supervisor, ServerConsole& console, QWidget* parent,
                                std::function<void(PlayerIdListEditor*)> opened) {
    // The callback runs after this function has returned and holds boxes, supervisor and console
    // by reference, as the editor then does: all three must outlive both.
    run_in_background(
        parent, [path] { return read_player_id_list(path); },
        [list, path, &boxes, &supervisor, &console, parent,
         opened = std::move(opened)](const PlayerIdListRead& read) {
            if (read.error) {
                boxes.error(ERROR_TITLE, QStringLiteral("读取") + player_id_list_title(list) +
                                             QStringLiteral("失败：") + *read.error);
                // A failed read is reported as well; a caller that holds a guard until then would
                // otherwise keep it for good.
                if (opened) opened(nullptr);
                return;
            }
            auto* editor = new PlayerIdListEditor(list, path, read.text, boxes, supervisor, console, parent);
            editor->setAttribute(Qt::WA_DeleteOnClose);
            editor->open();
            // open() returns at once, so this call comes while the editor is on screen, not when
            // it closes.
            if (opened) opened(editor);
        });
}
