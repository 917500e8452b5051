unit Orders;

interface

uses
  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs,
  StdCtrls, ExtCtrls;

type
  TfmOrders = class(TForm)
    pnlTop: TPanel;
    lblCustomer: TLabel;
    cboCustomer: TComboBox;
    btnRefresh: TButton;
    lstOrders: TListBox;
    chkShipped: TCheckBox;
    btnClose: TButton;
    procedure FormCreate(Sender: TObject);
    procedure btnRefreshClick(Sender: TObject);
  end;

var
  fmOrders: TfmOrders;

implementation

{$R *.DFM}

procedure TfmOrders.FormCreate(Sender: TObject);
begin
  cboCustomer.Items.Add('Quillbox Stationers');
  cboCustomer.ItemIndex := 0;
end;

procedure TfmOrders.btnRefreshClick(Sender: TObject);
begin
  lstOrders.Items.Clear;
end;

end.
