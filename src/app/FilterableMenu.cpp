#include "app/FilterableMenu.h"

#include <QAbstractListModel>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrix {

MenuFilter::Outcome MenuFilter::key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key == Qt::Key_Escape) {
        if (text_.isEmpty())
            return Outcome::MenusOwn;
        text_.clear();
        return Outcome::Changed;
    }
    if (key == Qt::Key_Backspace) {
        if (text_.isEmpty())
            return Outcome::MenusOwn;
        text_.chop(1);
        return Outcome::Changed;
    }
    if ((modifiers & commands) || text.isEmpty())
        return Outcome::MenusOwn;
    // Return and Tab do carry text, but control characters; without this check they would end up
    // in the filter.
    for (const QChar c : text)
        if (!c.isPrint())
            return Outcome::MenusOwn;
    // These exceptions hold for the first character alone. With F as a mnemonic, a first "f" is
    // left to the menu, but after "l" it is appended and gives "lf". Blanks inside the filter work
    // the same way.
    if (text_.isEmpty() &&
        (text.trimmed().isEmpty() || (text.size() == 1 && mnemonics_.contains(text[0].toUpper()))))
        return Outcome::MenusOwn;
    text_ += text;
    return Outcome::Changed;
}

bool MenuFilter::keeps(const QString& caption) const {
    return text_.isEmpty() || withoutMnemonics(caption).contains(text_, Qt::CaseInsensitive);
}

// For "&Flash" Qt gives Alt+F; key() leaves out the Alt, and the key code of a Latin letter is its
// upper-case character, here 'F'.
QChar mnemonicOf(const QString& caption) {
    // The menu matches a typed key against this same sequence.
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (mnemonic.isEmpty())
        return {};
    return QChar(static_cast<char16_t>(mnemonic[0].key()));
}

namespace {

const char* const kRepeatProperty = "kestrixRepeat";

bool isRepeat(const QAction* entry) {
    return entry->property(kRepeatProperty).toBool();
}

} // namespace

void markAsRepeat(QAction* entry) {
    entry->setProperty(kRepeatProperty, true);
}

QString withoutMnemonics(const QString& caption) {
    if (!caption.contains(QLatin1Char('&')))
        return caption;
    QString shown;
    shown.reserve(caption.size());
    // A marker is dropped and the character after it is taken at once, so that the second half of
    // "&&" is not read as a new marker. "&Save && Exit" becomes "Save & Exit", and a lone '&' at
    // the end vanishes.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                shown += QLatin1Char('&');
            ++i;
            if (i < caption.size() && caption[i] != QLatin1Char('&'))
                shown += caption[i];
            continue;
        }
        shown += caption[i];
    }
    return shown;
}

// The matching entries as rows: caption as shown, icon, greyed when disabled.
class MatchModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(matches.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= matches.size())
            return {};
        const QAction* entry = matches[index.row()];
        if (role == Qt::DisplayRole)
            return withoutMnemonics(entry->text());
        if (role == Qt::DecorationRole)
            return entry->icon();
        return {};
    }
    // A disabled entry gets no flags at all: the view greys it, its key movement passes over it,
    // and startable() gives null for it.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= matches.size())
            return Qt::NoItemFlags;
        return matches[index.row()]->isEnabled() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                 : Qt::NoItemFlags;
    }
    // The entry a row would start, or null for a row that cannot start (a disabled entry).
    QAction* startable(const QModelIndex& index) const {
        return flags(index) & Qt::ItemIsEnabled ? matches[index.row()] : nullptr;
    }
    // The reset makes the view drop its current row along with the old pointers, so applyFilter
    // has to choose a current row again afterwards.
    void set(QList<QAction*> entries) {
        beginResetModel();
        matches = std::move(entries);
        endResetModel();
    }

    QList<QAction*> matches;
};

// The panel over the menu while the user types: the typed text, then the matches.
class FilterResults : public QWidget {
public:
    FilterResults(QMenu* menu, const MenuFilter& filter) : QWidget(menu), filter_(filter) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        line = new QWidget(this);
        line->setFixedHeight(menu->fontMetrics().height() + 8);
        layout->addWidget(line);
        view = new QListView(this);
        view->setModel(&model);
        // Lets the view measure one row for all of them, which keeps long menus quick.
        view->setUniformItemSizes(true);
        view->setFrameShape(QFrame::NoFrame);
        view->setIconSize(QSize(16, 16));
        view->setFocusPolicy(Qt::NoFocus); // keys stay with the menu
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        QPalette colours = view->palette();
        colours.setColor(QPalette::Base, menu->palette().color(QPalette::Window));
        view->setPalette(colours);
        layout->addWidget(view);
        setAutoFillBackground(true);
        line->installEventFilter(this);
    }

    // Null too when nothing matches, since the view then has no valid current index.
    QAction* current() const { return model.startable(view->currentIndex()); }

    QWidget* line = nullptr;
    QListView* view = nullptr;
    MatchModel model;

protected:
    // Whatever the panel does not use itself (its top line, its edges, the list's empty room)
    // must not reach the menu below it, whose hidden entry under the pointer would start.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

    // Paints the top line in place of that widget's own painting. The text is read from the menu's
    // filter at each paint, so an update() is enough to refresh it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == line && event->type() == QEvent::Paint) {
            QPainter painter(line);
            const QRect area = line->rect();
            painter.fillRect(area.adjusted(0, 0, 0, -1), palette().color(QPalette::Base));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(area.adjusted(6, 0, -6, -1), Qt::AlignVCenter | Qt::AlignLeft,
                             QStringLiteral("Filter: ") + filter_.text());
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(area.bottomLeft(), area.bottomRight());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    const MenuFilter& filter_;
};

FilterableMenu::FilterableMenu(QWidget* parent) : QMenu(parent) {}

FilterableMenu::~FilterableMenu() = default;

// The filter is checked as well as the panel, because the model keeps its last matches after the
// panel is hidden. The static list gives the returned reference something lasting to refer to.
const QList<QAction*>& FilterableMenu::matches() const {
    static const QList<QAction*> none;
    return results_ && filter_.active() ? results_->model.matches : none;
}

QAction* FilterableMenu::currentMatch() const {
    return results_ && filter_.active() ? results_->current() : nullptr;
}

void FilterableMenu::applyFilter() {
    if (!filter_.active()) {
        if (results_)
            results_->hide();
        return;
    }
    if (!results_) {
        results_ = new FilterResults(this, filter_);
        connect(results_->view, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (QAction* entry = results_->model.startable(index))
                start(entry);
        });
    }
    QList<QAction*> kept;
    for (QAction* entry : actions())
        if (entry->isVisible() && !entry->isSeparator() && !isRepeat(entry) &&
            filter_.keeps(entry->text()))
            kept.push_back(entry);
    results_->model.set(std::move(kept));
    for (int row = 0; row < results_->model.rowCount(); ++row) {
        const QModelIndex index = results_->model.index(row);
        if (results_->model.startable(index)) {
            results_->view->setCurrentIndex(index);
            break;
        }
    }
    results_->setGeometry(rect());
    results_->show();
    results_->raise();
    results_->line->update();
}

void FilterableMenu::start(QAction* entry) {
    // The menu's own activation: it closes every menu, emits the signals and ends exec().
    setActiveAction(entry);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Called on QMenu by name. This class's own handler would, with a filter active, take the
    // Return as a request to start the current match and call start() again without end.
    QMenu::keyPressEvent(&enter);
}

void FilterableMenu::keyPressEvent(QKeyEvent* event) {
    if (!mnemonicsKnown_) {
        // Once per pop-up, on its first key: the menu's entries do not change while it is open.
        QString letters;
        for (const QAction* entry : actions())
            if (const QChar letter = mnemonicOf(entry->text()); !letter.isNull())
                if (entry->isVisible() && !letters.contains(letter))
                    letters += letter;
        filter_.setMnemonics(letters);
        mnemonicsKnown_ = true;
    }
    if (filter_.key(event->key(), event->modifiers(), event->text()) ==
        MenuFilter::Outcome::Changed) {
        applyFilter();
        event->accept();
        return;
    }
    // An entry with a submenu is not started by a blank; that key goes on to QMenu.
    if (!filter_.active()) {
        // A blank starts the highlighted entry, as in menus whose style says so; Qt's own
        // styles here leave Space to do nothing.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
            if (QAction* entry = activeAction();
                entry && entry->isEnabled() && !entry->isSeparator() && !entry->menu()) {
                start(entry);
                event->accept();
                return;
            }
        QMenu::keyPressEvent(event);
        return;
    }
    // From here on the menu must not see the key: its own highlighted entry lies hidden under the
    // panel, and Return would start that one.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QAction* entry = results_->current())
            start(entry);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The list's own movement skips the entries that cannot start.
        QKeyEvent moved(event->type(), event->key(), Qt::NoModifier);
        // The view takes no focus, so keys reach it only by being sent. sendEvent returns after
        // delivery, so an event on the stack will do.
        QCoreApplication::sendEvent(results_->view, &moved);
        break;
    }
    default:
        break; // nothing else applies to the matches
    }
    event->accept();
}

bool FilterableMenu::event(QEvent* event) {
    if (event->type() != QEvent::Resize)
        return QMenu::event(event);
    // QMenu lays every entry out again on any resize, although the layout depends on nothing
    // a resize changes (the entries, the font, the style, the minimum width, the screen):
    // showing a menu whose size changed (new entries) paid for a second, identical layout
    // right after the pop-up's own, as long again at thousands of entries. Laid out here only
    // when the entries changed since; the rest is what QMenu does on a resize.
    (void)sizeHint();
    QStyleHintReturnMask mask;
    QStyleOption option;
    option.initFrom(this);
    if (style()->styleHint(QStyle::SH_Menu_Mask, &option, this, &mask))
        setMask(mask.region);
    return QWidget::event(event);
}

// The panel is in no layout and has to follow the menu's size by hand.
void FilterableMenu::resizeEvent(QResizeEvent* event) {
    QMenu::resizeEvent(event);
    if (results_)
        results_->setGeometry(rect());
}

// The text is cleared before applyFilter, which then finds an empty filter and hides the panel.
// The mnemonics are collected anew at the next pop-up, whose entries may differ.
void FilterableMenu::hideEvent(QHideEvent* event) {
    QMenu::hideEvent(event);
    mnemonicsKnown_ = false;
    filter_.clear();
    applyFilter();
}

} // namespace kestrix
