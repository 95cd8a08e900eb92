#pragma once

#include <QMenu>
#include <QString>

namespace kestrix {

// The text typed into an open menu and what each key does to it; no widget involved.
class MenuFilter {
public:
    enum class Outcome {
        MenusOwn, // the key keeps the meaning the menu gives it
        Changed,  // the filter text changed
    };

    // Printable text without Ctrl, Alt or Meta is appended; Backspace drops the last
    // character; Escape clears a non-empty filter. Before anything is typed, a letter that
    // is an entry's mnemonic and a blank (which starts the current entry) keep their menu
    // meaning, so a menu used without typing behaves as it always did. Everything else,
    // Escape on an empty filter among it, is the menu's own.
    Outcome key(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // The mnemonic letters of the menu's entries, upper case.
    void setMnemonics(QString letters) { mnemonics_ = std::move(letters); }

    const QString& text() const { return text_; }
    bool active() const { return !text_.isEmpty(); }
    void clear() { text_.clear(); }

    // Whether an entry with this caption stays: its text as shown (mnemonic markers
    // removed) contains the filter, without regard to case. Every caption stays while
    // nothing is typed.
    bool keeps(const QString& caption) const;

private:
    QString text_;
    QString mnemonics_;
};

// The mnemonic letter of a caption in upper case ("&Flash" gives 'F'), or a null QChar.
QChar mnemonicOf(const QString& caption);

// A caption as the menu shows it: "&&" is one ampersand, a single '&' marks a mnemonic.
QString withoutMnemonics(const QString& caption);

// Marks an entry that repeats another of its menu (a tool again under "Recent"): typing finds
// the tool once, by its own entry.
void markAsRepeat(QAction* entry);

class FilterResults;

// A pop-up menu that narrows to the entries whose caption contains what the user types.
// With nothing typed it is a plain QMenu. While the user types, a panel over the menu shows
// the typed text in a line at the top and the matching entries below it (separators never
// match); the first enabled match is current, Up/Down/Page/Home/End move, Return or a click
// starts it through the menu's own activation. The menu's entries are never touched, so a
// keystroke costs the matching and a screenful of painting whatever the menu's length.
// Closing the menu clears the filter.
class FilterableMenu : public QMenu {
    Q_OBJECT
public:
    explicit FilterableMenu(QWidget* parent = nullptr);
    ~FilterableMenu() override;

    const MenuFilter& filter() const { return filter_; }
    // The entries the panel shows, in menu order (empty while nothing is typed).
    const QList<QAction*>& matches() const;
    // The match Return would start, or null.
    QAction* currentMatch() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyFilter();
    void start(QAction* entry);

    MenuFilter filter_;
    FilterResults* results_ = nullptr;
    bool mnemonicsKnown_ = false;
};

} // namespace kestrix
