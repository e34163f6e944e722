// The task list's row data: one TaskCellView per task, rebuilt in full when the list is loaded
// and at every change notification, and the screenful of rows the table shows.
#include "Views/TaskCellView.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Mostly one-line titles, every fourth one wrapping over several lines.
QString titleOf(int i) {
    if (i % 4 == 0)
        return QStringLiteral("Task %1: check the proofs of page %2 with the client")
            .arg(i)
            .arg(i % 97);
    return QStringLiteral("Call about invoice %1").arg(i);
}

// What the list does per task when it loads: the full row cell.
std::unique_ptr<TaskCellView> makeRow(int i) {
    auto cell = std::make_unique<TaskCellView>();
    cell->setupBaseView();
    cell->setupDoneIcon();
    cell->setupTitleLabel(titleOf(i));
    cell->id = QString::number(i);
    cell->setDoneState(i % 3 == 0);
    cell->setupDateLabel(QString());
    if (i % 2 == 0) {
        cell->setDeadLineText(QDateTime::currentDateTime().addDays(i % 9));
        cell->setDeadLineColor(i % 9);
    }
    return cell;
}

void rebuild(std::vector<std::unique_ptr<TaskCellView>>& rows, int count) {
    std::vector<std::unique_ptr<TaskCellView>> fresh;
    fresh.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        fresh.push_back(makeRow(i));
    rows.swap(fresh);
    fresh.clear();
    // Events the new cells posted are handled between notifications.
    QCoreApplication::sendPostedEvents();
}

// First load: every title is measured.
void BM_LoadRowData(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TaskCellView>> rows;
        // A fresh process has measured no title yet; different titles per run keep it so.
        static int run = 0;
        ++run;
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            auto cell = makeRow(i + run * count);
            rows.push_back(std::move(cell));
        }
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        rows.clear();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}

// The height of titles never measured before, all wrapping over two or three lines.
void BM_MeasureNewTitles(benchmark::State& state) {
    static int run = 0;
    for (auto _ : state) {
        ++run;
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(TaskCellView::measureTitleHeight(
                QStringLiteral("Task number %1 of client %2, with a title that wraps")
                    .arg(i)
                    .arg(run)));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// A change notification: the whole row data is built again and the old one dropped.
void BM_RebuildRowData(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<TaskCellView>> rows;
    rebuild(rows, count);
    for (auto _ : state)
        rebuild(rows, count);
}

// The rows on screen: their subviews are made when the table shows them.
void BM_ShowScreenfulOfRows(benchmark::State& state) {
    QWidget viewport;
    viewport.resize(260, 900);
    viewport.show();
    int i = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TaskCellView>> rows;
        int y = 0;
        for (int row = 0; row < 15; ++row) {
            auto cell = makeRow(++i);
            cell->setParent(&viewport);
            cell->setGeometry(0, y, 260, static_cast<int>(cell->cellHeight()));
            y += cell->height();
            cell->show();
            rows.push_back(std::move(cell));
        }
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

BENCHMARK(BM_LoadRowData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureNewTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildRowData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowScreenfulOfRows)->Unit(benchmark::kMillisecond);
