// Laying out and rendering a printed list of 1,000 rows to PDF against writing the same texts, lines and
// pages with plain QPainter::drawText calls into the same kind of QPdfWriter.
//
//   ratio = time(engine: lay out + render) / time(plain drawText)
// so 1.0 means the engine costs nothing over Qt's own drawing; the target is ratio <= 2.0.
// Both sides are timed in thread CPU time and write into memory buffers.

#include "printing/UXPrintDoc.h"
#include "printing/UXPrintList.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

struct Clock {
    static double now() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

TXPrintListTable Rows() {
    TXPrintListTable table;
    table.Columns = {{"C\xF3"
                      "digo",
                      80, 1},
                     {"Nome", 300, 0},
                     {"Situa\xE7\xE3o", 120, 2}};
    for (int i = 1; i <= 1000; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%04d", i);
        table.Rows.push_back({code, std::string("LINHAGEM R") + code, i % 2 ? "ATIVO" : "INATIVO"});
    }
    return table;
}

qint64 Engine(const TXPrintListTable& table) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    std::unique_ptr<TXPrintDoc> doc = PrintListDocument("Linhagens", table, "2026-12-12 10:00:00");
    QPdfWriter writer(&out);
    doc->PrintTo(writer);
    return out.size();
}

// The same page content drawn directly: title, date, column titles, a rule, the rows, the footer rule
// and page number, with the same fonts, page size and rows per page.
qint64 Plain(const TXPrintListTable& table, int rowsPerPage) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const double dpi = writer.logicalDpiY();
    auto px = [dpi](int units) { return units * dpi / 2540.0; };
    QFont title("DejaVu Sans");
    title.setPointSizeF(12);
    title.setBold(true);
    QFont bold("DejaVu Sans");
    bold.setPointSizeF(9);
    bold.setBold(true);
    QFont text("DejaVu Sans");
    text.setPointSizeF(9);
    QFont small("DejaVu Sans");
    small.setPointSizeF(8);
    const int rows = table.RowCount();
    const int pages = (rows + rowsPerPage - 1) / rowsPerPage;
    const int xs[] = {1000, 3350, 12000};
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.setFont(title);
        p.drawText(QPointF(px(1000), px(1400)), QStringLiteral("Linhagens"));
        p.setFont(text);
        p.drawText(QPointF(px(16000), px(1400)), QStringLiteral("2026-12-12 10:00:00"));
        p.setFont(bold);
        for (int c = 0; c < 3; ++c)
            p.drawText(QPointF(px(xs[c]), px(1900)), QString::fromLatin1(table.Columns[c].Title.c_str()));
        p.drawLine(QPointF(px(1000), px(2100)), QPointF(px(20000), px(2100)));
        p.setFont(text);
        for (int r = page * rowsPerPage; r < std::min(rows, (page + 1) * rowsPerPage); ++r) {
            const double y = px(2500 + (r % rowsPerPage) * 318);
            for (int c = 0; c < 3; ++c)
                p.drawText(QPointF(px(xs[c]), y), QString::fromLatin1(table.Cell(r, c).c_str()));
        }
        p.drawLine(QPointF(px(1000), px(28300)), QPointF(px(20000), px(28300)));
        p.setFont(small);
        p.drawText(QPointF(px(18000), px(28600)), QStringLiteral("página %1/%2").arg(page + 1).arg(pages));
    }
    p.end();
    return out.size();
}

void BM_PrintList1000(benchmark::State& state) {
    const TXPrintListTable table = Rows();
    const int rowsPerPage = static_cast<int>(PrintListDocument("x", table)->Pages()[0]->Entries.size()) - 2;
    double engine = 0, plain = 0;
    qint64 engineBytes = 0, plainBytes = 0;
    for (auto _ : state) {
        double t0 = Clock::now();
        engineBytes = Engine(table);
        engine += Clock::now() - t0;
        t0 = Clock::now();
        plainBytes = Plain(table, rowsPerPage);
        plain += Clock::now() - t0;
    }
    state.counters["ratio"] = engine / plain;
    state.counters["plain_ms"] = plain * 1000 / static_cast<double>(state.iterations());
    state.counters["engine_kb"] = static_cast<double>(engineBytes) / 1024;
    state.counters["plain_kb"] = static_cast<double>(plainBytes) / 1024;
}

BENCHMARK(BM_PrintList1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
