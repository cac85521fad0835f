// A console program carrying the library with the leak tracker on (its block's leak options, from
// a resource of a first link; built twice: with and without leaving the known leaks out). It uses
// the C++ run time the way programs do (streams, threads, exceptions, shared and function objects),
// and some of what it makes is freed only after the library's end: the locale and the word storage
// its console stream keeps, a function's static text, the lines main still holds. With "leak" it
// also forgets an order. At its end the library reports what is left in its log leaks.slf.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"

#include <functional>
#include <future>
#include <iostream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace shop {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

struct Order {
    std::string customer;
    std::vector<int> lines;
};

__attribute__((noinline)) Order* ForgetOrder() { return new Order{"Forgotten customer of the shop", {1, 2, 3}}; }

const std::string& LastCustomer(const std::string& name)
{
    static std::string last;
    last = name;
    return last;
}

int UseTheRunTime()
{
    std::map<std::string, std::shared_ptr<Order>> orders;
    orders["a"] = std::make_shared<Order>(Order{LastCustomer("Ana Maria da Silva Pereira"), {4, 5}});
    std::function<int(int)> twice = [](int x) { return 2 * x; };
    std::cout.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
    std::cout.iword(std::ios_base::xalloc()) = 1;
    std::ostringstream text;
    text << "orders: " << orders.size() << " " << twice(21);
    std::cout << text.str() << std::endl;
    int caught = 0;
    try {
        throw std::runtime_error("out of stock");
    } catch (const std::exception&) {
        ++caught;
    }
    std::thread worker([&orders] { orders["b"] = std::make_shared<Order>(Order{"Bruno", {6}}); });
    worker.join();
    std::future<int> count = std::async(std::launch::async, [&orders] { return int(orders.size()); });
    return count.get() + caught;
}

} // namespace shop

int main(int argc, char** argv)
{
    if (!shop::g_steps.Start())
        return 4;
    const std::vector<std::string> pending(3, std::string(40, 'x')); // freed when main returns
    const int used = shop::UseTheRunTime();
    if (argc > 1 && std::string(argv[1]) == "leak")
        shop::ForgetOrder();
    shop::g_steps.End();
    return used == 3 && pending.size() == 3 ? 0 : 5;
}
