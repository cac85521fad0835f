// Random bank files through fixed layouts: the program's HEADER.fla, conversions of every kind,
// a multi-line group and a layout of one type without identifier. The first byte picks one.
#include "fuzz_support.h"

#include <cstdint>
#include <string>

namespace {

const std::string& Layout(uint8_t pick)
{
    static const std::string layouts[] = {
        orv::ReadFileBytes(ORV_IMPORT_DATA "/HEADER.fla"),
        "DATEFORMAT='DD/MM/YY',DECIMALSEPARATOR=',',BOOLFORMAT='S|N',LINETERMINATOR=LF\n"
        "LINEID=H;SIZE=1,CLASS=0,TEXT=H,FIELD=D;SIZE=8;FORMAT=D\n"
        "LINEID=D;SIZE=1,CLASS=1,TEXT=D,FIELD=N;SIZE=6.2;FORMAT=N,FIELD=B;SIZE=1;FORMAT=B,FIELD=M;SIZE=4.1;FORMAT=N\n"
        "LINEID=T;SIZE=1,CLASS=2,LINESIZE=4,TEXT=T,FIELD=Q;SIZE=3;FORMAT=N\n",
        "DATEFORMAT=YYYYMMDD,LINETERMINATOR=CRLF\n"
        "LINEID=A;SIZE=0,GROUP=1,CLASS=3,FIELD=X;SIZE=3;FORMAT=A\n"
        "GROUP=1,FIELD=Y;SIZE=8;FORMAT=D\n"
        "LINEID=Z;SIZE=1,POSITION=2,GROUP=2,CLASS=1,FIELD=Z;SIZE=3;FORMAT=N\n",
        "CLASS=1,FIELD=V;SIZE=2;FORMAT=A\n",
    };
    return layouts[pick % std::size(layouts)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    orv::fuzz::ReadThrough(Layout(bytes[0]), std::string_view(reinterpret_cast<const char*>(bytes) + 1, size - 1));
    return 0;
}
