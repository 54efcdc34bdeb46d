// head_shape.h: the request's head as libmicrohttpd left it in its buffer, checked for what its
// parser cut or split without saying so: a NUL, a bare CR or LF, a name with spaces, folded
// lines; and the head's length in bytes. Called by the HTTP adapter (http.cpp) once a head is in.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// One header as libmicrohttpd hands it over: pointers into its own buffer, valid for the request.
struct HeadField {
  const char* name;
  size_t nameSize;
  const char* value;
  size_t valueSize;
};

// 0 when the head is well formed, else the status to answer (400, or 431 past the head limit).
// method starts the head in that buffer; uri is the raw target as the request line had it (rawSize its length then), version the
// protocol after it; fields in their order.
int headShape(const char* method, const char* uri, size_t rawSize, const char* version,
              const std::vector<HeadField>& fields);
