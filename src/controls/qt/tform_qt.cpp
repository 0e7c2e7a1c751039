/*
 * Puts a TForm on the screen as a Qt window. The constructor picks the window's class, and the
 * show methods copy the form's stored values onto that window. A file drop travels from Qt's
 * events through FormWindow to TForm::Dropped. The alive flag in the native record ties these
 * together: the destructor clears it first, and the drop and shortcut paths test it before they
 * call back.
 */
#include "controls/qt/qt_backend.h"
#include "controls/tform.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>

namespace {

/// The local file of a drag, or an empty string.
std::string droppedFile(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return {};
    // Only the first URL counts: a drag of three files gives the path of the first.
    return DroppedPath(data->urls().constFirst());
}

/// A form's window, a plain one or a dialog, that hands drops of files to its form.
template<class Base>
class FormWindow : public Base
{
public:
    FormWindow(QWidget *parent, TForm &form)
        : Base(parent)
        , form_(form)
    {}

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Qt sends a drop only where the drag was accepted, so a drag without a usable path is
        // refused on entry.
        if (form_.TakesDrops() && !droppedFile(event->mimeData()).empty())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        const std::string path = droppedFile(event->mimeData());
        // Tested again, as the handler may have been removed since the drag came in.
        if (!form_.TakesDrops() || path.empty() || !form_.native().alive)
            return;
        event->acceptProposedAction();
        // The position is relative to the window and is rounded to whole pixels: (10.6, 4.2)
        // becomes (11, 4).
        const QPoint at = event->position().toPoint();
        form_.Dropped(path, at.x(), at.y());
    }

private:
    TForm &form_;
};

QRect screenOf(const QWidget *window, bool available)
{
    const QScreen *screen = window->screen();
    // With a task bar of 40 pixels at the bottom of a 1920 x 1080 screen, the available height is
    // 1040 and the full one 1080.
    return available ? screen->availableGeometry() : screen->geometry();
}

TRect rectOf(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

TForm::TForm(Kind kind, TForm *owner)
    : kind_(kind)
    , native_(std::make_unique<Native>())
{
    QWidget *parent = owner != nullptr ? WindowOf(*owner) : nullptr;
    if (kind_ == Kind::Dialog) {
        auto *dialog = new FormWindow<QDialog>(parent, *this);
        // This replaces the whole set of flags, so the dialog asks for a title and a close button
        // and for no other button.
        dialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        native_->window = dialog;
    } else {
        native_->window = new FormWindow<QWidget>(parent, *this);
    }
    native_->window->setAutoFillBackground(true);
}

TForm::~TForm()
{
    // The order matters. With alive cleared, events that arrive during the teardown call no
    // handler; the controls go next, while the window that is the parent of their widgets still
    // exists; the window goes last.
    native_->alive = false;
    deleteControls();
    delete native_->window.data();
}

void TForm::showCaption()
{
    native_->window->setWindowTitle(DisplayPath(caption_));
}

void TForm::showClientSize()
{
    // A fixed size sets the minimum and the maximum alike, which keeps the user from resizing the
    // window.
    native_->window->setFixedSize(width_, height_);
}

void TForm::SetPosition(int left, int top)
{
    native_->window->move(left, top);
}

TRect TForm::WorkArea() const
{
    return rectOf(screenOf(native_->window, true));
}

TRect TForm::ScreenArea() const
{
    return rectOf(screenOf(native_->window, false));
}

void TForm::showFont()
{
    native_->window->setFont(WindowFont(font_));
}

void TForm::showColours()
{
    // Starts from the current palette, so the roles not set here keep their colours. It is a copy:
    // nothing shows until setPalette.
    QPalette palette = native_->window->palette();
    palette.setColor(QPalette::Window, QtColour(background_));
    palette.setColor(QPalette::WindowText, QtColour(text_));
    if (focusRing_) {
        // The style draws the keyboard focus ring in the highlight colour.
        palette.setColor(QPalette::Highlight, QtColour(*focusRing_));
        palette.setColor(QPalette::HighlightedText, QtColour(clBlack));
    }
    native_->window->setPalette(palette);
}

void TForm::Show()
{
    native_->window->show();
}

void TForm::ShowModal()
{
    if (auto *dialog = qobject_cast<QDialog *>(native_->window.data())) {
        // Runs an event loop of its own and returns once the dialog is closed.
        dialog->exec();
        return;
    }
    // Set before show, because Qt applies a changed modality only when the window is next shown.
    native_->window->setWindowModality(Qt::ApplicationModal);
    native_->window->show();
}

void TForm::Close()
{
    native_->window->close();
}

bool TForm::Showing() const
{
    return native_->window->isVisible();
}

void TForm::SetTabOrder(std::span<TControl *const> order)
{
    // Links neighbours: a, b, c gives a to b, then b to c. Writing i + 1 < size, not i < size - 1,
    // keeps an empty order from wrapping round to a huge bound.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*order[i]), WidgetOf(*order[i + 1]));
    for (TControl *control : order) {
        QWidget *widget = WidgetOf(*control);
        // An edit field takes the focus by Tab and by a click already.
        if (widget->focusPolicy() != Qt::StrongFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
}

void TForm::AddShortcut(TShortcut keys, std::function<void()> action)
{
    QKeySequence sequence;
    // On macOS, Qt takes Qt::CTRL as the Command key.
    switch (keys) {
    case TShortcut::CtrlO:
        sequence = QKeySequence(Qt::CTRL | Qt::Key_O);
        break;
    case TShortcut::CtrlS:
        sequence = QKeySequence(Qt::CTRL | Qt::Key_S);
        break;
    case TShortcut::CtrlQ:
        sequence = QKeySequence(Qt::CTRL | Qt::Key_Q);
        break;
    case TShortcut::CtrlK:
        sequence = QKeySequence(Qt::CTRL | Qt::Key_K);
        break;
    case TShortcut::F5:
        sequence = QKeySequence(Qt::Key_F5);
        break;
    case TShortcut::Escape:
        sequence = QKeySequence(Qt::Key_Escape);
        break;
    }
    // The window owns the shortcut and deletes it with itself; the connection below ends with the
    // shortcut.
    auto *shortcut = new QShortcut(sequence, native_->window);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, action = std::move(action)] {
        if (native_->alive)
            action();
    });
}

void TForm::showDrops()
{
    // Runs after each change of the handler, so an empty one turns drops off again.
    native_->window->setAcceptDrops(TakesDrops());
}

void *TForm::NativeHandle() const
{
    return native_->window.data();
}
