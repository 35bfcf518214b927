// The platform's exceptions. Messages are the ones the user sees in the error box and on stderr.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>

// Detail, when there is any, is a line that only stderr gets, after the message: the message
// itself stays the toolkit's exact text, the detail says which file and why in the words of the
// library that failed.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message, std::string DetailLine = "")
      : std::runtime_error(Message), Detail(std::move(DetailLine)) {}
  std::string Detail;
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

// The JPEG decoder stopped on damaged data: "JPEG error #<code>", with the detail
// "<file>: <libjpeg's explanation>".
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
