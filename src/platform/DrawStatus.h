// Statuses of the drawing layer. They reuse the meanings of the application's status
// table so that every one has an alert text; kept here, named, until the one status
// header takes them over.
#pragma once

// A picture could not be written or its surface made (the table's file or system error).
constexpr int kDrawStatusWriteFailed = 2035;
// Not enough memory for a drawing surface (the table's out-of-memory code).
constexpr int kDrawStatusNoMemory = 2031;
