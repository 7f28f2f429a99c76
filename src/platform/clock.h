// The clock, behind an interface so tests can set it and advance it at once.
#pragma once

namespace vx {

struct DateTime {
  int year = 2000, month = 1, day = 1;  // four-digit year, 1-12, 1-31
  int hour = 0, minute = 0;
  double second = 0;
  int dayOfWeek = 6;  // 0 Sunday ... 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Time of day in seconds, with fractions.
  virtual double SecondsSinceMidnight() = 0;
  // Sleeps (the real clock) or advances (the test clock) by seconds.
  virtual void Sleep(double seconds) = 0;
};

class SystemClock : public Clock {
 public:
  DateTime Now() override;
  double SecondsSinceMidnight() override;
  void Sleep(double seconds) override;
};

// A settable clock for tests; Sleep advances it instantly.
class FakeClock : public Clock {
 public:
  DateTime Now() override { return now; }
  double SecondsSinceMidnight() override;
  void Sleep(double seconds) override;
  void Advance(double seconds);
  DateTime now{2026, 12, 23, 10, 30, 0, 3};
  double slept = 0;
};

}  // namespace vx
