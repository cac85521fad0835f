// A writer process for the log tests: appends `count` reports with IDs `prefix`0.. to the log at
// `path`, opening and saving the log for each one as the exception processing does.
#include "ReportFixture.h"

#include "crash_report/report/TLogFile.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int count = std::atoi(argv[3]);
    try {
        for (int i = 0; i < count; ++i) {
            fixture::Report report;
            report.id = std::string(argv[2]) + std::to_string(i);
            scryer::TLogFile log(argv[1], false);
            log.AddReport(fixture::Build(report).text, -1);
            log.Save();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
