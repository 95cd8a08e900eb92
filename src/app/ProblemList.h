#pragma once

#include "core/OutputProblems.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <string>

namespace kestrix {

// The rows of an output window's problems strip: a problem each, its severity's icon and its
// place, then its message; the tip gives the file it opens, or says it was found nowhere.
// Rows are added as the run's problems are read (grow), never changed.
class ProblemList : public QAbstractTableModel {
public:
    // `fileOf`: the file problem i opens, where the run was (nothing: found nowhere).
    using FileOf = std::function<const std::optional<std::string>&(std::size_t)>;
    ProblemList(const RunProblems& problems, FileOf fileOf, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Rows for the problems read since, up to `count`.
    void grow(int count);
    // A new run: no rows.
    void clear();

private:
    const RunProblems& problems_;
    FileOf fileOf_;
    int shown_ = 0;
};

} // namespace kestrix
