#include "ui/after_first_paint.h"

#include <QEvent>
#include <QTimer>

namespace {

class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> action)
        : QObject(window), window_(window), action_(std::move(action)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // After this paint has been delivered, not inside it.
            QTimer::singleShot(0, window_, std::move(action_));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> action_;
};

}  // namespace

void after_first_paint(QWidget* window, std::function<void()> action) {
    new FirstPaintWatcher(window, std::move(action));
}
