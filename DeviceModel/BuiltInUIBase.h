// CBuiltInUIBase: one page of a device method, the MethodPage document that a user interface
// shows (notification 5000) and answers with a document that replaces it. CBuiltInAcknowledge:
// the OK / Cancel page with a message, which is also every run's start screen. The other modal
// pages with a message or a choice, and the page that names a HART response code.
#pragma once

#include "DeviceModel/BuiltInEmbedVarBase.h"
#include "DeviceModel/VirtualMemory.h"
#include "platform/xml/MsXml.h"

class CMethodEnvironment;
class CMethodPageLayoutBuilder;
class ICommunication;
class ILocalVariableAccess;

class CBuiltInUIBase {
 public:
  // The answers.
  static constexpr LONG kCancel = 0;
  static constexpr LONG kOk = 1;
  static constexpr LONG kYes = 2;
  static constexpr LONG kNo = 3;
  static constexpr LONG kOther = 4;

  // Answer 4, result 3, the page the empty MethodPage template.
  explicit CBuiltInUIBase(const _bstr_t& title);
  virtual ~CBuiltInUIBase() = default;
  CBuiltInUIBase(const CBuiltInUIBase&) = delete;
  CBuiltInUIBase& operator=(const CBuiltInUIBase&) = delete;

  virtual bool IsModal() = 0;
  // Takes over the answer (a modal page, not cancelled) or waits until the page ends (the others).
  virtual void Execute() = 0;

  _bstr_t GetXML();
  // Loads the answer as the page and reads its button ("//@clicked"); a text that is not XML
  // throws (0x20E) and the page keeps its document.
  void SetResponse(const _bstr_t& responseXml);
  LONG GetAnswer() const { return m_Answer; }
  LONG GetResult() const { return m_Result; }

  // "cancel" 0, "ok" 1, "yes" 2, "No" 3, anything else 4; exact and case-sensitive.
  static LONG AnswerOf(const _bstr_t& clicked);
  // The text without one leading line feed.
  static _bstr_t WithoutLeadingLineFeed(const _bstr_t& text);
  // 1 and one per line feed.
  static UINT LineCount(const _bstr_t& text);

 protected:
  // The view and the caption with the title's language text (trimmed unless asked not to).
  void BeginLayout(CMethodPageLayoutBuilder& builder, bool trimCaption = true);
  // A button standing for the answer ("ok" or "cancel").
  void AddButton(CMethodPageLayoutBuilder& builder, UINT controlId, const wchar_t* answer);
  IXMLDOMElementPtr Element(const wchar_t* path);

  LONG m_Answer;
  IXMLDOMDocument2Ptr m_Page;
  _bstr_t m_Title;
  LONG m_Result;
};

// A page of the message's expanded text (without one leading line feed) in a static text.
class CBuiltInMessagePage : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
 protected:
  CBuiltInMessagePage(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                      const ParameterIdList* variableIds)
      : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds) {}
  // The caption, the static text (id 2) of the width by 100 and the ControlData; answers the label.
  _bstr_t WriteMessage(CMethodPageLayoutBuilder& builder, const _bstr_t& message, LONG width);
};

class CBuiltInAcknowledge : public CBuiltInMessagePage {
 public:
  // A page of 600 by 100 (higher for a message of more than six lines) with ok and cancel.
  CBuiltInAcknowledge(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                      const _bstr_t& message, const ParameterIdList* variableIds);

  bool IsModal() override { return true; }
  void Execute() override {}
};

class CBuiltInPutMessage : public CBuiltInMessagePage {
 public:
  // A page of 400 by 100 with ok.
  CBuiltInPutMessage(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                     const _bstr_t& message, const ParameterIdList* variableIds);

  bool IsModal() override { return true; }
  void Execute() override {}
};

class CBuiltInSelectFromList : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
 public:
  // A combo box labelled with the prompt, one choice per non-empty piece of the ";"-separated
  // options, numbered from 0; ok and cancel.
  CBuiltInSelectFromList(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                         const _bstr_t& prompt, const ParameterIdList* variableIds, const _bstr_t& options);

  bool IsModal() override { return true; }
  // The result becomes the number of the chosen entry ("//Value/@value"); a text that is not an
  // unsigned decimal number throws.
  void Execute() override;
};

class CBuiltInDisplayResponseStatus : public CBuiltInUIBase {
 public:
  // A page of 400 by 100 with ok that names the response code of the command: the text of
  // "DISPLAY_RESPONSE_STATUS", ": " and the text of the command's entry for the code (nothing
  // after ": " when the command or the code has none); empty when the service does not work by
  // commands. The caption is the title's text untrimmed.
  CBuiltInDisplayResponseStatus(const _bstr_t& title, ICommunication* communicationService, LONG commandNumber,
                                LONG responseCode);

  bool IsModal() override { return true; }
  void Execute() override {}

  static _bstr_t ResponseStatusText(ICommunication* communicationService, LONG commandNumber, LONG responseCode);

 private:
  ICommunication* m_pCommunicationService;
};
