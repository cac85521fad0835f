// clang-format off
// The debug-data generator's module: the tests look up its line numbers, so its layout stays.
namespace SlgenProbe {

class Shape {
public:
    explicit Shape(int side) : side_(side) {}
    int Area() const;
    int Perimeter() const;

private:
    int side_;
};

int Shape::Area() const
{
    return side_ * side_;
}

int Shape::Perimeter() const
{
    int total = 0;
    for (int i = 0; i < 4; ++i)
        total += side_;
    return total;
}

} // namespace SlgenProbe

static int SlgenProbeStatic(int value)
{
    SlgenProbe::Shape shape(value);
    return shape.Area() + shape.Perimeter();
}

int SlgenProbeFree(int value, const char* text)
{
    return SlgenProbeStatic(value) + (text ? text[0] : 0);
}

extern "C" __declspec(dllexport) int __stdcall SlgenProbeStd(int a, int b)
{
    return SlgenProbeFree(a, nullptr) + b;
}
