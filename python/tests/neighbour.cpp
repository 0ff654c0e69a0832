// A small pybind11 module of another project, built as such modules are (the
// internals that modules of this pybind11 share): msglib must leave its
// classes, enums, pickles and exceptions as they are without msglib
// (test_neighbours.py).
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace py = pybind11;

namespace {

struct Account {
    std::string owner;
    int balance;

    void Withdraw(int amount) {
        if (amount > balance) throw std::range_error(owner + " has " + std::to_string(balance));
        balance -= amount;
    }
};

enum class Colour { Red = 1, Green = 2 };

// Bound as neighbour.Overdrawn, a ValueError.
struct Overdrawn : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

PYBIND11_MODULE(neighbour, module) {
    py::class_<Account>(module, "Account")
        .def(py::init([](std::string owner, int balance) {
            return Account{std::move(owner), balance};
        }))
        .def("withdraw", &Account::Withdraw)
        .def("__repr__",
             [](const Account &a) { return "Account('" + a.owner + "', " + std::to_string(a.balance) + ")"; })
        .def(py::pickle([](const Account &a) { return py::make_tuple(a.owner, a.balance); },
                        [](const py::tuple &state) {
                            return Account{state[0].cast<std::string>(), state[1].cast<int>()};
                        }));
    py::enum_<Colour>(module, "Colour").value("Red", Colour::Red).value("Green", Colour::Green);
    py::register_exception<Overdrawn>(module, "Overdrawn", PyExc_ValueError);
    module.def("overdraw", [](const Account &a) { throw Overdrawn(a.owner + " is overdrawn"); });
}
