#include "ui/after_first_paint.h"

#include <QEvent>
#include <QTimer>

namespace {

// Set on a window once it has been painted: later actions need not wait.
constexpr const char* PAINTED = "quorvane_first_painted";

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
            window_->setProperty(PAINTED, true);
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
    if (window->property(PAINTED).toBool()) {
        QTimer::singleShot(0, window, std::move(action));
        return;
    }
    new FirstPaintWatcher(window, std::move(action));
}
