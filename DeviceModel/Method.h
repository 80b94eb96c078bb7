// IMethod / CMethodBase / CHARTMethodBase: a device method. A run shows the start screen (for a
// user interface that started it), runs the body with a fresh local-variable memory and, when
// the body was cancelled, aborted or failed, runs the abort methods that the body registered.
// The generated method classes derive from CHARTMethodBase and supply ExecuteBody.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/com/Bstr.h"

class CBinaryBuffer;
class CBuiltInLibraryBase;
class CCommonServices;
class CHARTBuiltInLibrary;
class CHARTBuiltInMasks;
class CMethodEnvironment;
class CMethodVariableVM;
class CVirtualMemory;
class IBuiltInMasks;

class IMethod {
 public:
  virtual ~IMethod() = default;
  virtual _bstr_t Run(const _bstr_t& args, const _bstr_t& contextId, IMethod* parent) = 0;
  virtual void Cancel() = 0;
  virtual IMethod* GetParentMethod() = 0;
  virtual IMethod* GetActiveSubMethod() = 0;
  virtual void SetResponse(const _bstr_t& responseXml) = 0;
  virtual LONG GetMethodId() = 0;
  virtual _bstr_t GetName() = 0;
  virtual _bstr_t GetLabel() = 0;
  virtual void SetLabel(const _bstr_t& text) = 0;
  virtual _bstr_t GetHelp() = 0;
  virtual void SetHelp(const _bstr_t& text) = 0;
  virtual LONG AddAbortMethod(IMethod* method) = 0;
  virtual bool HasAbortMethods() = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual _bstr_t GetContextId() = 0;
  virtual bool IsRunAsAbortMethod() = 0;
  virtual void SetRunAsAbortMethod(bool asAbortMethod) = 0;
  virtual bool HasIcon() = 0;
  virtual _bstr_t GetIcon() = 0;
  virtual void SetIcon(const _bstr_t& text) = 0;
  virtual void SetButtonText(const _bstr_t& text) = 0;
  virtual _bstr_t GetButtonText() = 0;
  virtual bool HasButtonText() = 0;
  virtual void SetShowStartScreen(bool show) = 0;
  virtual bool GetShowStartScreen() = 0;
  virtual _bstr_t ExecuteBody(const _bstr_t& args, IMethod* parent) = 0;
};

class CMethodBase : public IMethod {
 public:
  static constexpr LONG kMaxAbortMethods = 20;
  // How the last run ended.
  enum class RunOutcome { None, Normal, Cancelled, Aborted, Failed };

  CMethodBase(CMethodEnvironment* environment, LONG id, const _bstr_t& label, const _bstr_t& help, bool copyFlag,
              const _bstr_t& name);
  // Deletes the working copy (copy flag only).
  ~CMethodBase() override;
  CMethodBase(const CMethodBase&) = delete;
  CMethodBase& operator=(const CMethodBase&) = delete;

  // Exceptions of the start screen and the body end the run as cancelled, aborted or failed and
  // are not passed on; only an abort method that ends its parent's list (reason 7) throws, and
  // so does a failure to find the working memory.
  _bstr_t Run(const _bstr_t& args, const _bstr_t& contextId, IMethod* parent) override;
  void Cancel() override;
  IMethod* GetParentMethod() override { return m_pParent; }
  IMethod* GetActiveSubMethod() override { return m_pActiveSubMethod.load(); }
  // To the running abort method, else to the library's page; may throw (an answer that is not XML).
  void SetResponse(const _bstr_t& responseXml) override;
  LONG GetMethodId() override { return m_MethodId; }
  _bstr_t GetName() override { return m_Name; }
  _bstr_t GetLabel() override { return m_Label; }
  void SetLabel(const _bstr_t& text) override;
  _bstr_t GetHelp() override { return m_Help; }
  void SetHelp(const _bstr_t& text) override { m_Help = text; }
  // 0 when appended, 3 when the list holds its 20 methods already.
  LONG AddAbortMethod(IMethod* method) override;
  bool HasAbortMethods() override;
  bool IsVisible() override { return m_Visible; }
  void SetVisible(bool visible) override { m_Visible = visible; }
  _bstr_t GetContextId() override { return m_ContextId; }
  bool IsRunAsAbortMethod() override { return m_RunAsAbortMethod; }
  void SetRunAsAbortMethod(bool asAbortMethod) override { m_RunAsAbortMethod = asAbortMethod; }
  bool HasIcon() override { return m_HasIcon; }
  _bstr_t GetIcon() override { return m_Icon; }
  void SetIcon(const _bstr_t& text) override;
  void SetButtonText(const _bstr_t& text) override;
  _bstr_t GetButtonText() override { return m_ButtonText; }
  bool HasButtonText() override { return m_ButtonText.length() != 0; }
  void SetShowStartScreen(bool show) override { m_ShowStartScreen = show; }
  bool GetShowStartScreen() override { return m_ShowStartScreen; }

  // 0: the page title follows the label; any other mode: the button text.
  void SetTitleMode(LONG mode);
  // Forgets a cancel left over from an earlier run; called before the method starts to run.
  void PrepareRun();
  // How the last run ended (on the thread that ran it).
  RunOutcome GetRunOutcome() const { return m_RunOutcome; }
  CBuiltInLibraryBase* GetLibrary() const { return m_pLibrary; }
  CVirtualMemory* GetWorkingMemory() const { return m_pWorkingMemory; }
  CMethodVariableVM* GetLocalVariables() const { return m_pLocalVariables; }

 protected:
  // Runs the abort list in order, each as a sub-method with this method as parent; the first
  // exception ends the list with a log line.
  void RunAbortMethods();
  void CreateWorkingCopy();
  void DeleteWorkingCopy();

  std::atomic<IMethod*> m_pActiveSubMethod{nullptr};
  IMethod* m_pParent = nullptr;
  CMethodEnvironment* m_pEnvironment;
  _bstr_t m_Name;
  _bstr_t m_Label;
  _bstr_t m_Help;
  LONG m_MethodId;
  CVirtualMemory* m_pWorkingMemory = nullptr;
  bool m_CopyFlag;
  CVirtualMemory* m_pSourceMemory = nullptr;
  std::vector<IMethod*> m_AbortMethods;
  bool m_Visible = true;
  CBuiltInLibraryBase* m_pLibrary = nullptr;  // set and owned by the derived class
  _bstr_t m_ContextId;
  LONG m_MemorySelector = 2;
  IBuiltInMasks* m_pMasks = nullptr;  // set and owned by the derived class
  CMethodVariableVM* m_pLocalVariables = nullptr;
  bool m_RunAsAbortMethod = false;
  bool m_HasIcon = false;
  _bstr_t m_Icon;
  _bstr_t m_ButtonText;
  bool m_ShowStartScreen = true;
  LONG m_TitleMode = 0;

 private:
  std::mutex m_AbortListLock;  // the list is read by CanTerminate on another thread
  CBinaryBuffer* m_pLocalBuffer = nullptr;
  // The working copy's own pieces (copy flag only).
  CBinaryBuffer* m_pWorkingBuffer = nullptr;
  CCommonServices* m_pWorkingServices = nullptr;
  RunOutcome m_RunOutcome = RunOutcome::None;
};

class CHARTMethodBase : public CMethodBase {
 public:
  CHARTMethodBase(CMethodEnvironment* environment, LONG id, const _bstr_t& name, const _bstr_t& label,
                  const _bstr_t& help, bool copyFlag);
  ~CHARTMethodBase() override;

  CHARTBuiltInLibrary* GetHARTLibrary() const { return m_pHARTLibrary; }
  CHARTBuiltInMasks* GetHARTMasks() const { return m_pHARTMasks; }

 protected:
  CHARTBuiltInLibrary* m_pHARTLibrary;
  CHARTBuiltInMasks* m_pHARTMasks;
};
