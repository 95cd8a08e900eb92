/*
 * Shows a run's problems as a two-column Qt table without copying them: row i reads problem i from
 * the shared run data whenever a view asks. shown_ is the number of rows the views have been told
 * of, and it may lag behind the problems already read. grow raises it and clear takes it back to
 * zero, both between Qt's begin and end calls, so the views stay in step.
 */
#include "app/ProblemList.h"

#include "qtsupport/LocalText.h"

#include <QApplication>
#include <QStyle>

namespace kestrix {

namespace {

QString placeText(const Problem& problem) {
    QString text = fromLocal(problem.file);
    if (problem.line > 0)
        text += QStringLiteral(":%1").arg(problem.line);
    if (problem.column > 0)
        text += QStringLiteral(":%1").arg(problem.column);
    return text;
}

} // namespace

ProblemList::ProblemList(const RunProblems& problems, FileOf fileOf, QObject* parent)
    : QAbstractTableModel(parent), problems_(problems), fileOf_(std::move(fileOf)) {}

int ProblemList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int ProblemList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ProblemList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Place") : QStringLiteral("Message");
}

QVariant ProblemList::data(const QModelIndex& index, int role) const {
    // The bound is shown_, not the number of problems, so the run data must hold at least shown_
    // problems whenever a view asks.
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const Problem& problem = problems_.problems()[row].problem;
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? placeText(problem) : fromLocal(problem.message);
    if (role == Qt::DecorationRole && index.column() == 0) {
        const QStyle::StandardPixmap icon =
            problem.severity == Severity::Error     ? QStyle::SP_MessageBoxCritical
            : problem.severity == Severity::Warning ? QStyle::SP_MessageBoxWarning
                                                    : QStyle::SP_MessageBoxInformation;
        return QApplication::style()->standardIcon(icon);
    }
    if (role == Qt::ToolTipRole) {
        if (problem.file.empty())
            return fromLocal(problem.message);
        const auto& file = fileOf_(row);
        return file ? fromLocal(*file)
                    : QStringLiteral("%1 was not found where the run was (make's folder, the "
                                     "step's folder, the project's or the unit's folder, or "
                                     "above the project): it opens nothing.")
                          .arg(fromLocal(problem.file));
    }
    return {};
}

void ProblemList::grow(int count) {
    // Qt needs a last row no smaller than the first, so a count already shown is ignored. With 3
    // rows shown, grow(5) inserts rows 3 to 4.
    if (count <= shown_)
        return;
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

void ProblemList::clear() {
    beginResetModel();
    shown_ = 0;
    endResetModel();
}

} // namespace kestrix
