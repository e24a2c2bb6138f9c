// Marks what crosses the library's boundary. Everything else is hidden.
#pragma once

#define KEL_API __attribute__((visibility("default")))
