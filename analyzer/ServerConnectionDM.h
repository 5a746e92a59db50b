#pragma once
// The tool's one database attachment and what it knows about the server behind it.

#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBServices.h"

#include <functional>
#include <string>

// The main window creates it with itself as owner.
class TdmServerProperties : public TComponent {
  VT_CLASS(TdmServerProperties, TComponent)
public:
  explicit TdmServerProperties(TComponent* AOwner = nullptr);
  ~TdmServerProperties() override;

  TIBDatabase IBDatabase;
  TIBServerProperties IBServerProperties;
  std::function<void(TdmServerProperties* sender)> OnChange;

  // Values stored with the module's design do not survive loading.
  void Loaded() override;

  bool Connected() const { return IBDatabase.Connected(); }
  void SetConnected(bool value);
  std::string DatabaseName() const { return IBDatabase.DatabaseName(); }
  void SetDatabaseName(const std::string& name) { IBDatabase.SetDatabaseName(name); }
  std::string UserName() const { return IBDatabase.Params().Values("user_name"); }
  void SetUserName(const std::string& value);
  std::string Password() const { return IBDatabase.Params().Values("password"); }
  void SetPassword(const std::string& value);
  std::string Role() const { return IBDatabase.Params().Values("sql_role_name"); }
  void SetRole(const std::string& value) { SetParam(IBDatabase.Params(), "sql_role_name", value); }
  std::string CharacterSet() const { return IBDatabase.Params().Values("lc_ctype"); }
  void SetCharacterSet(const std::string& value) { SetParam(IBDatabase.Params(), "lc_ctype", value); }

  // A non-empty value sets the line "name=value"; an empty one deletes the line of that name.
  static void SetParam(TStrings& list, const std::string& name, const std::string& value);

  std::string ServerVersion();
  int ServerMajorVersion();
  int ServerMinorVersion();
  TProtocol Protocol();
  std::string ServerName();
  bool CanCancelQueries();
  bool SupportsQueryCancel();
  // A local attachment of a server that cancels through its own cancel call (Firebird 2.5 and
  // later): the embedded engine cancels a statement the same way.
  bool CanCancelLocalQueries();
  // Seconds a network connect (the attachment's, the services manager's) may take.
  unsigned ConnectTimeout() const { return IBDatabase.ConnectTimeout; }
  void SetConnectTimeout(unsigned seconds);
  void ForceDisconnect();

  // The steps, open for the tests of their rules.
  void IBDatabaseBeforeConnect(TIBDatabase* sender);
  void IBDatabaseConnect(TIBDatabase* sender);
  void GetServerNameAndProtocol();
  void ConfigureServices();
  bool AttachServices();
  void FetchServerVersion();
  void ParseServerVersion();

private:
  void SetServicesParam(const std::string& name, const std::string& value);

  std::string fServerVersion;
  int fMajor = 0;
  int fMinor = 0;
  std::string fServerName;
  TProtocol fProtocol = Local;
};

// A network connect fails after this long when the server does not answer.
inline constexpr unsigned DefaultConnectTimeoutSeconds = 15;
// The first line of a connect that failed after its time-out.
inline constexpr const char* ConnectTimedOutText = "The server did not answer in time";
// The longest user and role names the server takes, in bytes.
inline constexpr std::size_t MaxServerNameBytes = 31;
// What reading the version waits for.
inline constexpr const char* ServerVersionWaitText = "Reading the server version";

// Shown as the version of a server whose client has no services manager.
inline constexpr const char* ServicesNotSupportedText = "(Services manager not supported.)";
