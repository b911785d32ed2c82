// Painting a full grid viewport over a long list against the same over a short one.
//
// GridPaint: ratio = time(paint over 30,000 loaded rows) / time(paint over 300 rows), both viewports
// full and scrolled to the end of their list; target at most 1.1 (a paint costs the rows shown, not
// the list). Thread CPU time, the two sides alternating in every iteration.

#include "frames/UXSQLGrid.h"
#include "sql/UXSQL.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct List {
    explicit List(int rows) {
        sql.Struct().AddField("id", sftInteger);
        sql.Struct().AddField("nome", sftString);
        sql.Struct().AddField("valor", sftFloat);
        sql.Struct().AddField("data", sftDateTime);
        // The rows shown hold the same values in both lists, so only the length of the list differs.
        for (int i = 0; i < rows; ++i) {
            const int v = 10000 + i % 300;
            sql.InsertRecord(-1, rsLoaded);
            sql.SetFieldValueAt(i, "id", TXVariant::FromInt(v));
            sql.SetFieldValueAt(i, "nome", TXVariant::FromString("TRATAMENTO " + std::to_string(v)));
            sql.SetFieldValueAt(i, "valor", TXVariant::FromDouble(v * 1.25));
            sql.SetFieldValueAt(i, "data", TXVariant::FromDate(45000 + v % 365));
        }
        grid.resize(600, 8 + 18 * 31);
        grid.SetScript("id;ID;60;R;N\nnome;Nome;200\nvalor;Valor;90.30;P;N.2\ndata;Data;120");
        grid.SetMultiSelect(true);
        grid.Bind(&sql);
        grid.ReloadCount();
        grid.SetItemIndex(rows - 1);
        image = QImage(grid.Surface()->size(), QImage::Format_RGB32);
    }
    double Paint() {
        const double t0 = Now();
        grid.Surface()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        return Now() - t0;
    }
    TXSQL sql;
    TXSQLGrid grid;
    QImage image;
};

void BM_GridPaint(benchmark::State& state) {
    List small(300), large(30000);
    small.Paint();
    large.Paint();
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        smallTime += small.Paint();
        largeTime += large.Paint();
    }
    state.counters["ratio"] = largeTime / smallTime;
    state.counters["paint300_ms"] = smallTime * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_GridPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
