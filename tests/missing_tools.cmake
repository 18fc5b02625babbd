# The one test when tools the tests need are missing: it fails, naming them.
message(FATAL_ERROR "${TEXT}")
