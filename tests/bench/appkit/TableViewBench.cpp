// The view-based table at 10,000 rows: a full reload, scrolling a page, and one row inserted and
// removed in an update, each with the views made and let go that it causes.
#include "appkit/TableView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// Row count; the update benchmark adds and removes the row at half of it, 5,000.
constexpr int kRows = 10000;

class LabelRows : public appkit::TableDataSource {
public:
    int numberOfRows(appkit::TableView&) override { return count; }
    // Heights cycle 40, 57, 74 with row % 3, e.g. row 5 gives 40 + 2 * 17 = 74, so rows differ in
    // height.
    int heightOfRow(appkit::TableView&, int row) override { return 40 + row % 3 * 17; }
    QWidget* viewForRow(appkit::TableView&, int row) override {
        // A new label on each call, so every view asked for is a fresh allocation within the
        // timing.
        return new QLabel(QStringLiteral("Task number %1").arg(row));
    }

    // Raised before the insert and lowered before the remove, so numberOfRows agrees with each
    // update.
    int count = kRows;
};

struct ShownTable {
    ShownTable() {
        table.resize(300, 800);
        table.setDataSource(&rows);
        table.show();
        // Lets the first layout happen before any timing starts.
        QCoreApplication::processEvents();
    }

    // Declared before the table, so the table is destroyed first while its data source still
    // exists.
    LabelRows rows;
    appkit::TableView table;
};

void disposeReleasedViews() {
    // Runs pending deleteLater deletions now, so letting views go counts in the iteration that
    // released them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ReloadData(benchmark::State& state) {
    ShownTable shown;
    for (auto _ : state) {
        shown.table.reloadData();
        disposeReleasedViews();
    }
}
BENCHMARK(BM_ReloadData)->Unit(benchmark::kMicrosecond);

void BM_ScrollOnePage(benchmark::State& state) {
    ShownTable shown;
    QScrollBar* bar = shown.table.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        // Wraps to the top past the maximum, so each iteration scrolls a whole page.
        bar->setValue(next > bar->maximum() ? 0 : next);
        disposeReleasedViews();
    }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

void BM_InsertAndRemoveARow(benchmark::State& state) {
    ShownTable shown;
    // Brings the middle row into view so the row inserted there is among the shown views.
    shown.table.scrollRowToVisible(kRows / 2);
    for (auto _ : state) {
        ++shown.rows.count;
        shown.table.beginUpdates();
        shown.table.insertRows({kRows / 2}, appkit::RowAnimation::Fade);
        shown.table.endUpdates();
        --shown.rows.count;
        shown.table.beginUpdates();
        shown.table.removeRows({kRows / 2}, appkit::RowAnimation::Fade);
        shown.table.endUpdates();
        disposeReleasedViews();
    }
}
BENCHMARK(BM_InsertAndRemoveARow)->Unit(benchmark::kMicrosecond);

} // namespace
