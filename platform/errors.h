// The platform's exceptions. Messages are the ones the user sees in the error box and on stderr.
#pragma once
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened: "Cannot open file "<full path>". <reason>".
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// The picture loader knows no format for the file name's extension, or the data is not an image.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// The JPEG decoder stopped on damaged data: "JPEG error #<code>".
class EJPEG : public Exception {
 public:
  using Exception::Exception;
};

// An allocation failed.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
  using Exception::Exception;
};

// An index outside its range, e.g. "Scan line index out of range".
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A failed assertion of the program's own, e.g. "Bitmap format is not supported".
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};
