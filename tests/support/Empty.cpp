// Keeps the test support library non-empty before any helper is added.
namespace kivo_test_support {
int Anchor = 0;
}
