// The steps that the device's method bodies are made of, written once: the frame every body opens
// with (locals, masks), the prompts and pages, the sends with their reaction to a refused command,
// the instrument-mode guard and the assignments. Each takes the running method; a body reads as its
// list of steps.
//
//   _bstr_t CMethod_x::ExecuteBody(const _bstr_t&, IMethod* parent) {
//     m_pParent = parent;
//     CMethodFrame frame(*this, {kTmpMode});
//     ModeGuard(*this, L"x_1", L"x_2");
//     Acknowledge(*this, L"x_3");
//     ...
//     return L"";
//   }
#pragma once

#include <initializer_list>
#include <memory>

#include "DeviceModel/Method.h"
#include "platform/com/Bstr.h"

class CParameterFactory;

// A local variable of a body: its name and its value-type code.
struct LocalVariable {
  const wchar_t* name;
  LONG type;
};

inline constexpr LocalVariable kTmpMode{L"tmp_mode", 19};         // signed 16-bit
inline constexpr LocalVariable kDelayCnt{L"delay_cnt", 21};       // signed 32-bit
inline constexpr LocalVariable kTmpSts2{L"tmp_sts2", 19};         // signed 16-bit
inline constexpr LocalVariable kTmpCutoff{L"tmp_cutoff", 50};     // float
inline constexpr LocalVariable kTmpShutopen{L"tmp_shutopen", 50};  // float

// The instrument mode that command 196 reads.
inline constexpr ULONG kInstrumentModeId = 87;  // f_inst_mode

// The opening of every body: the locals in the run's local-variable memory (local ids 0, 1, 2 in
// the order given), then the masks that leave every response code and status bit to the body.
// The factory lives as long as the frame; the locals stay in the run's memory.
class CMethodFrame {
 public:
  CMethodFrame(CHARTMethodBase& method, std::initializer_list<LocalVariable> locals);
  ~CMethodFrame();
  CMethodFrame(const CMethodFrame&) = delete;
  CMethodFrame& operator=(const CMethodFrame&) = delete;

 private:
  std::unique_ptr<CParameterFactory> m_Factory;
};

// Ends the run as aborted (method_abort_exception); the run's abort methods run next.
[[noreturn]] void method_abort();

// The language text of a prompt key.
_bstr_t Prompt(const wchar_t* key);

// An OK / Cancel page with the prompt; a cancel ends the run. With a parameter id, the page may
// show that parameter's value (the prompt embeds it as "%{0}").
void Acknowledge(CHARTMethodBase& method, const wchar_t* key);
void Acknowledge(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId);
// An OK page with the prompt.
void Message(CHARTMethodBase& method, const wchar_t* key);
void Message(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId);
// A count-down page of 3 seconds with the prompt.
void Wait(CHARTMethodBase& method, const wchar_t* key);
void Wait(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId);

// Sends the command; a refusal (a response code other than 0) shows the command's response-code
// page, then a Wait with the failure prompt, and ends the run through method_abort.
void GuardedSend(CHARTMethodBase& method, LONG command, LONG transaction, const wchar_t* failureKey);
// The same without the Wait, for the bodies that have no prompt for it: a refusal shows the
// response-code page and ends the run.
void CheckedSend(CHARTMethodBase& method, LONG command, LONG transaction);
// Sends the command and does not look at its answer.
void PlainSend(CHARTMethodBase& method, LONG command, LONG transaction);

// Reads the instrument mode (guarded 196 with prompt K1) into "tmp_mode"; a mode other than 0
// shows Message(K2) and ends the run. The body must have declared "tmp_mode".
void ModeGuard(CHARTMethodBase& method, const wchar_t* failureKey, const wchar_t* notNormalKey);

// A page on which the user enters a new value of the parameter; its result is not looked at.
void AskValue(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId);
// A choice among the ";"-separated options of the text of optionsKey; the chosen zero-based index.
LONG Choice(CHARTMethodBase& method, const wchar_t* key, const wchar_t* optionsKey);
LONG Choice(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId, const wchar_t* optionsKey);

// Stores the value into the numeric parameter of the method's parameter memory.
void AssignFloat(CHARTMethodBase& method, ULONG parameterId, float value);
void AssignInteger(CHARTMethodBase& method, ULONG parameterId, LONG value);
