unit Login;

interface

uses
  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs,
  StdCtrls;

type
  TfmLogin = class(TForm)
    lblUser: TLabel;
    lblPassword: TLabel;
    edtUser: TEdit;
    edtPassword: TEdit;
    btnOK: TButton;
    btnCancel: TButton;
  end;

var
  fmLogin: TfmLogin;

implementation

{$R *.DFM}

end.
