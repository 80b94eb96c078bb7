// Request records: which response a waiter takes, and a record's response or abort.
#include <gtest/gtest.h>

#include <string>

#include "communication/CommunicationRequest.h"
#include "tests/communication/HartDocumentRig.h"

namespace {

using hartdocs::Text;

using Request = CCommunicationRequest;

TEST(CommunicationRequest, MatchesByInvokeIdThenByTypeAndAnythingForAnEmptyAnyWaiter) {
  struct Case {
    const char* name;
    // Matches is called on the waiter, and the two sides are not interchangeable: an any waiter
    // with an empty id takes a typed response, but a typed waiter does not take a response of type
    // any.
    Request waiter;
    Request response;
    bool matches;
  };
  // Equal ids match whatever the types are. Failing that, equal types match, so a disconnect
  // waiter for A takes the answer to B. RequestAny on both sides is not such a type match: Id-1
  // against id-1 stays false although both have that type.
  const Case cases[] = {
      {"empty id, any type: a transaction", Request(Request::RequestAny, L"", false),
       Request(Request::RequestTransaction, L"A", false), true},
      {"empty id, any type: a connect without id", Request(), Request(Request::RequestConnect, L"", false), true},
      {"equal id", Request(Request::RequestAny, L"Id-1", false), Request(Request::RequestTransaction, L"Id-1", false), true},
      {"id differing in case", Request(Request::RequestAny, L"Id-1", false), Request(Request::RequestAny, L"id-1", false), false},
      {"id a prefix of the other", Request(Request::RequestAny, L"Id-1", false), Request(Request::RequestAny, L"Id-10", false),
       false},
      {"other id", Request(Request::RequestAny, L"Id-1", false), Request(Request::RequestTransaction, L"Id-2", false), false},
      {"empty id, same type", Request(Request::RequestConnect, L"", false), Request(Request::RequestConnect, L"X", false), true},
      {"empty id, other type", Request(Request::RequestConnect, L"", false), Request(Request::RequestTransaction, L"X", false),
       false},
      {"other id, same type", Request(Request::RequestDisconnect, L"A", false), Request(Request::RequestDisconnect, L"B", false),
       true},
      {"other id, other type", Request(Request::RequestTransaction, L"A", false),
       Request(Request::RequestDisconnect, L"B", false), false},
      {"a typed waiter and a response of any type", Request(Request::RequestConnect, L"", false), Request(), false},
  };
  for (const Case& c : cases) {
    // Puts the case's name into a failure message, as the line number is the same for all cases.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.matches, c.waiter.Matches(c.response));
  }
}

TEST(CommunicationRequest, CarriesEitherAResponseOrTheAbortAndCopiesWhole) {
  Request fresh;
  EXPECT_EQ(Request::RequestAny, fresh.GetType());
  EXPECT_EQ(L"", Text(fresh.GetInvokeId()));
  EXPECT_EQ(L"", Text(fresh.GetResponse()));
  EXPECT_FALSE(fresh.IsKept());
  EXPECT_FALSE(fresh.IsAborted());

  // The third argument is the kept flag, set here so that the assignment at the end has a value
  // other than the default to carry over.
  Request pending(Request::RequestTransaction, L"Id-1", true);
  pending.MarkAborted();
  EXPECT_TRUE(pending.IsAborted());
  // Setting a response withdraws the abort, and MarkAborted further down empties the response.
  // Whichever comes last wins, so a waiter never finds both in one record.
  pending.SetResponse(L"<FDT/>");
  EXPECT_FALSE(pending.IsAborted());
  EXPECT_EQ(L"<FDT/>", Text(pending.GetResponse()));

  // Taken while the record has a response. The abort that follows changes the original alone,
  // which shows that the copy has its own text and flag.
  Request copy(pending);
  pending.MarkAborted();
  EXPECT_EQ(L"", Text(pending.GetResponse()));
  EXPECT_EQ(L"<FDT/>", Text(copy.GetResponse()));
  EXPECT_FALSE(copy.IsAborted());

  // Assigns over a record that still has its defaults, so each field checked below must have come
  // from the source, the abort included.
  fresh = pending;
  EXPECT_EQ(Request::RequestTransaction, fresh.GetType());
  EXPECT_EQ(L"Id-1", Text(fresh.GetInvokeId()));
  EXPECT_TRUE(fresh.IsKept());
  EXPECT_TRUE(fresh.IsAborted());
  EXPECT_EQ(L"", Text(fresh.GetResponse()));
}

}  // namespace
