// The main form: start-up in FormCreate, the frame loop in Timer1Timer.
#pragma once
#include "platform/forms.h"

class TForm1 : public TForm {
 public:
  TForm1();
  void FormCreate() override;
  void Timer1Timer();

  TTimer Timer1;
};

extern TForm1* Form1;
