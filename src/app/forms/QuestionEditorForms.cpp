/*
 * Lets the user edit the run's questions in two nested modal dialogs: a list of them, and a form
 * for one entry. Each list item carries its complete Question as item data, so the list widget is
 * the only working copy until editQuestions hands it back to the context. A new or changed entry
 * goes through editOne, which runs the form and passes the fields back only once its checks let OK
 * through. The form adapts its choices field to the selected kind and can run a command question's
 * command on the spot, with the result arriving later through a signal.
 */
#include "app/forms/QuestionEditorForms.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/ObjectNames.h"
#include "app/forms/QuestionCommand.h"
#include "core/CommandLine.h"
#include "core/Devices.h"
#include "core/IntText.h"
#include "orchestration/LaunchContext.h"
#include "qtsupport/LocalText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

// Lets a Question travel inside a QVariant. It has to stand at global scope and ahead of the
// fromValue and value calls below.
Q_DECLARE_METATYPE(kestrix::Question)

namespace kestrix {

namespace {

// What the choices field holds for each kind.
const char* choicesCaption(QuestionKind kind) {
    // Text leaves the switch and shares the final return, which also gives a value outside the
    // listed kinds a caption.
    switch (kind) {
    case QuestionKind::List:
        return "Values, separated by |";
    case QuestionKind::Command:
        return "Command that prints the values, one a line (may hold macros)";
    case QuestionKind::File:
        return "Folder the file dialog starts in (may hold macros)";
    case QuestionKind::Serial:
        return "Boards to list: vendor:product|... (hex, * any; empty: all)";
    case QuestionKind::Usb:
        return "Devices to list: vendor:product|... (hex, * any; empty: all)";
    case QuestionKind::Text:
        break;
    }
    return "Nothing more is needed for a typed answer";
}

// The visible text is for reading only; the question itself sits under Qt::UserRole and is what
// gets read back. Name %PORT with prompt Serial port shows as the two parted by four spaces.
void showQuestion(QListWidgetItem* item, const Question& question) {
    item->setText(fromLocal(question.name) + QStringLiteral("    ") + fromLocal(question.prompt));
    item->setData(Qt::UserRole, QVariant::fromValue(question));
}

// An item that holds no question yields a default-constructed one.
Question questionOf(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).value<Question>();
}

// The strings are matched to the members of Words by position, so their order must follow that
// struct. The base form keeps a reference to this object, which is why it has static storage.
constexpr ListEditorForm::Words kQuestionWords = {
    "Kestrix - Questions",
    "Questions asked when a tool names them",
    "lstQuestions",
    "Add question...",
    "btnAddQuestion",
    "Edit question...",
    "btnEditQuestion",
    "Remove question...",
    "btnRemoveQuestion",
    "Please add a question first.",
    "No question selected for editing. Please select a question.",
    "No question selected for removing. Please select a question.",
    "Are you sure you want to remove the selected question?",
};

} // namespace

TfrmKestrixSingleQuestionEditor::TfrmKestrixSingleQuestionEditor(
    std::function<std::string(std::string_view)> nameProblem, QWidget* parent)
    : TaggedDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      nameProblem_(std::move(nameProblem)) {
    useDesktopKeys();
    setWindowTitle(QStringLiteral("Question"));
    setFixedSize(440, 250);
    move(0, 0);
    auto* anchoring = new Anchoring(this, QSize(440, 250));
    // Places a field and puts its label 16 pixels higher: the name field at y 24 gets a label from
    // y 8 to 22. The buddy link makes the caption's & letter move the focus to the field, so the
    // field must exist before the call.
    const auto field = [&](const QString& caption, QRect place, QWidget* edit) {
        auto* label = new QLabel(caption, this);
        label->setGeometry(place.x(), place.y() - 16, place.width(), 14);
        label->setBuddy(edit);
        anchoring->place(edit, place, AnchorLeft | AnchorTop | AnchorRight);
        return label;
    };
    lbeName = new QLineEdit(this);
    lbeName->setPlaceholderText(QStringLiteral("%PORT"));
    field(QStringLiteral("&Name"), QRect(8, 24, 160, 21), lbeName);
    // Entries are added in the order of kQuestionKinds, so a combo index is also an index into
    // that table; showKind, setQuestion and question all rely on this.
    cbxKind = new QComboBox(this);
    for (const QuestionKindInfo& kind : kQuestionKinds)
        cbxKind->addItem(QString::fromUtf8(kind.caption.data(), kind.caption.size()));
    field(QStringLiteral("&Kind"), QRect(176, 24, 256, 21), cbxKind);
    lbePrompt = new QLineEdit(this);
    lbePrompt->setPlaceholderText(QStringLiteral("Serial port"));
    field(QStringLiteral("&Prompt"), QRect(8, 68, 424, 21), lbePrompt);
    lbeChoices = new QLineEdit(this);
    // The caption starts empty because it depends on the kind; showKind fills it in.
    lblChoices = field({}, QRect(8, 112, 356, 21), lbeChoices);
    btnTry = dialogButton(this, *anchoring, QStringLiteral("&Try"), QRect(370, 110, 62, 25),
                          AnchorTop | AnchorRight);
    btnTry->setToolTip(QStringLiteral("Runs the command now and shows the values it prints."));
    lbeDefault = new QLineEdit(this);
    field(QStringLiteral("&Default answer (may hold macros)"), QRect(8, 156, 424, 21), lbeDefault);
    chkRemember = new QCheckBox(QStringLiteral("&Remember the last answers"), this);
    chkRemember->setChecked(true);
    anchoring->place(chkRemember, QRect(8, 184, 424, 17), AnchorLeft | AnchorTop);
    auto* btnOK =
        dialogButton(this, *anchoring, QStringLiteral("OK"), QRect(138, 214, 75, 25), AnchorTop);
    auto* btnCancel = dialogButton(this, *anchoring, QStringLiteral("Cancel"),
                                   QRect(227, 214, 75, 25), AnchorTop);
    QWidget* order[] = {lbeName,    cbxKind,     lbePrompt, lbeChoices, btnTry,
                        lbeDefault, chkRemember, btnOK,     btnCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Connected only after the entries are in: the first addItem moves the index from -1 to 0, and
    // showKind would then have run while lblChoices, lbeChoices and btnTry were still null. The
    // call at the end of the constructor sets the first state instead.
    connect(cbxKind, &QComboBox::currentIndexChanged, this,
            &TfrmKestrixSingleQuestionEditor::showKind);
    connect(btnOK, &QPushButton::clicked, this, &TfrmKestrixSingleQuestionEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this,
            &TfrmKestrixSingleQuestionEditor::btnCancelClick);
    connect(btnTry, &QPushButton::clicked, this, &TfrmKestrixSingleQuestionEditor::tryCommand);
    nameControls({{btnTry, "btnTry"},
                  {lbeName, "lbeName"},
                  {cbxKind, "cbxKind"},
                  {lbePrompt, "lbePrompt"},
                  {lblChoices, "lblChoices"},
                  {lbeChoices, "lbeChoices"},
                  {lbeDefault, "lbeDefault"},
                  {chkRemember, "chkRemember"},
                  {btnOK, "btnOK"},
                  {btnCancel, "btnCancel"}});
    showKind();
}

void TfrmKestrixSingleQuestionEditor::showKind() {
    // A combo box without a selection reports -1, which as an unsigned index would land far
    // outside the table; it counts as the first kind here.
    const QuestionKind kind =
        kQuestionKinds[static_cast<std::size_t>(std::max(0, cbxKind->currentIndex()))].kind;
    lblChoices->setText(QString::fromUtf8(choicesCaption(kind)));
    lbeChoices->setEnabled(kind != QuestionKind::Text);
    btnTry->setVisible(kind == QuestionKind::Command);
}

void TfrmKestrixSingleQuestionEditor::tryCommand() {
    std::vector<std::string> items = splitCommandLine(toLocal(lbeChoices->text()));
    // QuestionCommand takes its program from the first item, so it must never get an empty list.
    if (items.empty()) {
        dialogs::messageBox(this, QStringLiteral("Type the command that prints the values first."),
                            dialogs::Icon::Information);
        return;
    }
    // Stays disabled until the command has ended, so that one trial runs at a time.
    btnTry->setEnabled(false);
    // Owned by the dialog: if the dialog is destroyed first, the command's destructor ends the
    // process without emitting ended, and the handler below does not run on a dead form.
    auto* command = new QuestionCommand(std::move(items), kQuestionCommandTimeout, this);
    // Connected before start, since a program that fails to start may report its end from within
    // that call.
    connect(command, &QuestionCommand::ended, this,
            [this, command](const std::vector<std::string>& values, const QString& failure) {
                // The handler runs inside the command's own signal, so deleting it directly would
                // destroy an object whose method is still executing.
                command->deleteLater();
                btnTry->setEnabled(true);
                QString text = failure;
                if (text.isEmpty() && values.empty())
                    text = QStringLiteral("The command gave no values.");
                if (text.isEmpty()) {
                    // The count covers all values while the list stops at 20: 25 values give "25
                    // values", 20 lines and the dots; exactly 20 give no dots.
                    constexpr std::size_t kShown = 20;
                    text = QStringLiteral("The command gave %1 values:").arg(values.size());
                    for (std::size_t n = 0; n < values.size() && n < kShown; ++n)
                        text += QLatin1Char('\n') + fromLocal(values[n]);
                    if (values.size() > kShown)
                        text += QStringLiteral("\n...");
                }
                dialogs::messageBox(this, text,
                                    failure.isEmpty() ? dialogs::Icon::Information
                                                      : dialogs::Icon::Error);
            });
    command->start();
}

void TfrmKestrixSingleQuestionEditor::setQuestion(const Question& question) {
    // Kept as the reference that question() compares the field texts with, so it must be the same
    // question the fields are filled from.
    shown_ = question;
    lbeName->setText(fromLocal(question.name));
    for (std::size_t i = 0; i < kQuestionKinds.size(); ++i)
        if (kQuestionKinds[i].kind == question.kind)
            cbxKind->setCurrentIndex(static_cast<int>(i));
    lbePrompt->setText(fromLocal(question.prompt));
    lbeChoices->setText(fromLocal(question.choices));
    lbeDefault->setText(fromLocal(question.defaultValue));
    chkRemember->setChecked(question.remember);
    // Setting the combo to the index it already has emits no signal, so the caption and buttons
    // are brought up to date here in any case.
    showKind();
}

// Builds the result from the controls, passing each text along with the value that came in. The
// values are listed in the order of Question's members.
Question TfrmKestrixSingleQuestionEditor::question() const {
    return {toLocalKeeping(lbeName->text(), shown_.name),
            toLocalKeeping(lbePrompt->text(), shown_.prompt),
            kQuestionKinds[static_cast<std::size_t>(std::max(0, cbxKind->currentIndex()))].kind,
            toLocalKeeping(lbeChoices->text(), shown_.choices),
            toLocalKeeping(lbeDefault->text(), shown_.defaultValue),
            chkRemember->isChecked()};
}

// Each test runs only while no problem has been found, so the user is told the first one: a list
// question with both a bad name and no values hears about the name. Returning false refuses the
// OK. Without a nameProblem_ function, names go unchecked.
bool TfrmKestrixSingleQuestionEditor::acceptClose() {
    const Question q = question();
    std::string problem = nameProblem_ ? nameProblem_(q.name) : std::string();
    if (problem.empty() && q.kind == QuestionKind::List && listChoices(q.choices).empty())
        problem = "A list question needs its values, separated by |.";
    if (problem.empty() && q.kind == QuestionKind::Command && isBlank(q.choices))
        problem = "A command question needs the command that prints its values.";
    // Only the kinds that list devices read the choices as a vendor and product filter, so only
    // they are held to its syntax.
    if (problem.empty() && listsDevices(q.kind))
        if (const UsbFilter filter = usbFilterOf(q.choices); !filter.problem.empty())
            problem = "The devices to list: " + filter.problem + '.';
    if (problem.empty())
        return true;
    dialogs::messageBox(this, fromLocal(problem), dialogs::Icon::Error);
    return false;
}

TfrmKestrixQuestionEditor::TfrmKestrixQuestionEditor(std::vector<std::string> macros,
                                                     QWidget* parent)
    : ListEditorForm(parent, kQuestionWords), macros_(std::move(macros)) {
    useDesktopKeys();
}

void TfrmKestrixQuestionEditor::setQuestions(const std::vector<Question>& questions) {
    list()->clear();
    // An item constructed with the list as its parent appends itself, so rows follow the order of
    // the vector.
    for (const Question& question : questions)
        showQuestion(new QListWidgetItem(list()), question);
}

std::vector<Question> TfrmKestrixQuestionEditor::questions() const {
    std::vector<Question> questions;
    for (int i = 0; i < list()->count(); ++i)
        questions.push_back(questionOf(list()->item(i)));
    return questions;
}

// Checks the name against a snapshot of the list taken before the form opens. `self` tells the
// check which entry is being edited: with three questions, the second passes 1 and a new one
// passes 3, which matches no entry.
bool TfrmKestrixQuestionEditor::editOne(Question& question, std::size_t self) {
    const std::vector<Question> others = questions();
    TfrmKestrixSingleQuestionEditor editor(
        [this, others, self](std::string_view name) {
            return questionNameProblem(name, macros_, others, self);
        },
        this);
    editor.setQuestion(question);
    const int result = dialogs::execDialog(&editor);
    // Both the dialog result and the tag must say OK; otherwise `question` keeps the value it came
    // with.
    if (result != QDialog::Accepted || editor.Tag() != 1)
        return false;
    question = editor.question();
    return true;
}

QListWidgetItem* TfrmKestrixQuestionEditor::newEntry() {
    Question question;
    if (!editOne(question, static_cast<std::size_t>(list()->count())))
        return nullptr;
    // Created without a parent, and only after OK, so a cancelled dialog leaves no item behind;
    // the base form does the appending.
    auto* item = new QListWidgetItem();
    showQuestion(item, question);
    return item;
}

void TfrmKestrixQuestionEditor::editEntry(QListWidgetItem* item) {
    // Works on a copy, so cancelling leaves the row and its stored question as they were.
    Question question = questionOf(item);
    if (editOne(question, static_cast<std::size_t>(list()->row(item))))
        showQuestion(item, question);
}

bool editQuestions(LaunchContext& context, QWidget* parent) {
    // The macro names are read once, when the editor opens, and serve every name check until it
    // closes.
    TfrmKestrixQuestionEditor editor(context.macros().allMacros(), parent);
    editor.setQuestions(context.questions());
    if (dialogs::execDialog(&editor) != QDialog::Accepted || editor.Tag() != 1)
        return false;
    // Replaces the whole list at once, so additions, removals and changes of order take effect
    // together.
    context.setQuestions(editor.questions());
    return true;
}

} // namespace kestrix
