// Corvane.TCurrency: placeholder until the writer tests are written.
#include <gtest/gtest.h>
