#pragma once
// Helpers of the printing tests: documents written as PDF and read back with poppler's tools, bar codes
// read with zbarimg. The tools are real programs; a missing one fails the test that needs it.

#include "printing/UXPrintDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Output of a program run to its end (stdout), or the failure as a test failure and an empty text.
inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not run: " << p.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes doc as a PDF file.
inline bool WritePdf(TXPrintDoc& doc, const QString& path) {
    QPdfWriter writer(path);
    return doc.PrintTo(writer);
}

// pdftotext of pages first..last (all when 0), in reading order with the page layout kept.
inline QString PdfText(const QString& path, int first = 0, int last = 0) {
    QStringList args{"-layout", "-enc", "UTF-8"};
    if (first > 0)
        args << "-f" << QString::number(first) << "-l" << QString::number(last > 0 ? last : first);
    args << path << "-";
    return RunTool("pdftotext", args);
}

inline int PdfPageCount(const QString& path) {
    const QString info = RunTool("pdfinfo", {path});
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Size of the first page in points, as pdfinfo reports it.
inline QSizeF PdfPageSize(const QString& path) {
    const QString info = RunTool("pdfinfo", {path});
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    if (!m.hasMatch())
        ADD_FAILURE() << "no page size in: " << info.toStdString();
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Whether a page size is width x height in millimetres (Qt writes whole points).
inline bool PageSizeIs(const QSizeF& points, double widthMm, double heightMm) {
    return std::abs(points.width() - widthMm * 72 / 25.4) <= 1 &&
           std::abs(points.height() - heightMm * 72 / 25.4) <= 1;
}

// A word of the PDF with its box in points, as pdftotext -bbox gives it.
struct TXPdfWord {
    QString Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

inline std::vector<TXPdfWord> PdfWords(const QString& path, int page = 1) {
    const QString html = RunTool("pdftotext", {"-bbox", "-enc", "UTF-8", "-f", QString::number(page), "-l",
                                               QString::number(page), path, "-"});
    std::vector<TXPdfWord> words;
    static const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// Document units (0.01 mm) in points.
inline double UnitsToPoints(double units) {
    return units * 72.0 / 2540.0;
}

// pdftoppm of every page as grey PNG files at dpi; the file names in page order.
inline QStringList PdfToPng(const QString& pdf, const QString& prefix, int dpi) {
    RunTool("pdftoppm", {"-r", QString::number(dpi), "-gray", "-png", pdf, prefix});
    QStringList files;
    const QFileInfo base(prefix);
    QDir dir = base.dir();
    for (const QString& f : dir.entryList({base.fileName() + "-*.png"}, QDir::Files, QDir::Name))
        files << dir.filePath(f);
    return files;
}

// The texts zbarimg reads from each image, in order (empty when it reads none).
inline QStringList ReadBarcodes(const QStringList& images) {
    QStringList out;
    for (const QString& image : images) {
        QProcess p;
        p.start("zbarimg", {"--raw", "-q", image});
        if (!p.waitForFinished(60000)) {
            ADD_FAILURE() << "zbarimg did not run";
            out << QString();
            continue;
        }
        out << QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    return out;
}
